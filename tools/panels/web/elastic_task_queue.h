#pragma once

// The page server's connection workers. The library's own pool has a fixed
// number of threads, so a few idle or slow connections (or open event
// streams) would keep the page from loading; this one adds a thread whenever
// no worker is free, up to a limit, and lets surplus threads end after a while.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include <httplib.h>

namespace panels::web {

class ElasticTaskQueue : public httplib::TaskQueue {
 public:
  ElasticTaskQueue(size_t maxThreads, std::chrono::milliseconds idleLimit);
  ~ElasticTaskQueue() override;

  // Called by the accepting thread for every connection.
  void enqueue(std::function<void()> task) override;
  // Runs the tasks still queued, then joins every worker.
  void shutdown() override;

  size_t ThreadCount() const;

 private:
  void Work(std::list<std::thread>::iterator self);
  void JoinFinished();

  const size_t maxThreads_;
  const std::chrono::milliseconds idleLimit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;             // a task is queued, or stopping
  std::condition_variable ended_;            // a worker ended
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  std::list<std::thread> threads_;           // guarded by mutex_
  std::list<std::thread> finished_;          // guarded by mutex_; ended workers not yet joined
  size_t idle_ = 0;                          // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
};

}  // namespace panels::web
