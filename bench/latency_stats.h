// Percentiles of a set of latency samples.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

struct LatencySummary {
  std::size_t count = 0;
  double p50Us = 0;
  double p99Us = 0;
  double maxUs = 0;
};

inline LatencySummary Summarize(std::vector<std::chrono::nanoseconds> samples) {
  LatencySummary summary;
  summary.count = samples.size();
  if (samples.empty()) return summary;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: the smallest sample with at least p of them at or below it.
  auto rank = [&](double p) {
    auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(index, 1, samples.size()) - 1].count() / 1000.0;
  };
  summary.p50Us = rank(0.50);
  summary.p99Us = rank(0.99);
  summary.maxUs = samples.back().count() / 1000.0;
  return summary;
}
