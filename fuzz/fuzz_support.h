// Helpers shared by the fuzz targets: a scratch folder for parsers that read
// files, and a way to cut one input into the reads a socket might deliver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fuzz {

// A private folder, in memory when /dev/shm exists, removed at exit. One per
// process, made on first use.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/zel-fuzz-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    static std::string made = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return pattern;
  }();
  return folder;
}

// Replaces the file with exactly `bytes`.
inline void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

// Cuts `data` into pieces whose lengths follow from the first byte (a seed
// for a small generator): the same input always splits the same way, and
// the fuzzer can vary where lines and messages straddle two reads. The first
// byte itself is not part of the stream.
inline std::vector<std::string_view> SplitIntoReads(const std::uint8_t* data, std::size_t size, std::size_t maxRead) {
  std::vector<std::string_view> reads;
  if (size == 0) return reads;
  std::uint32_t state = data[0] * 2654435761u + 1u;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < stream.size();) {
    state = state * 1103515245u + 12345u;
    // Mostly whole reads, sometimes a short one.
    std::size_t length = (state >> 16) % 4 == 0 ? 1 + (state >> 8) % 17 : maxRead;
    if (length > stream.size() - at) length = stream.size() - at;
    reads.push_back(stream.substr(at, length));
    at += length;
  }
  return reads;
}

}  // namespace fuzz
