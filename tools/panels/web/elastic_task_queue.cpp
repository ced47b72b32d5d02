#include "elastic_task_queue.h"

namespace panels::web {

ElasticTaskQueue::ElasticTaskQueue(size_t maxThreads, std::chrono::milliseconds idleLimit)
    : maxThreads_(maxThreads == 0 ? 1 : maxThreads), idleLimit_(idleLimit) {}

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> task) {
  JoinFinished();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ < tasks_.size() && threads_.size() < maxThreads_) {
      threads_.emplace_front();
      const auto self = threads_.begin();
      *self = std::thread([this, self] { Work(self); });
    }
  }
  wake_.notify_one();
}

void ElasticTaskQueue::Work(std::list<std::thread>::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool ready = wake_.wait_for(lock, idleLimit_, [&] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (stopping_ || !ready) break;
  }
  // Hand this thread's handle to whoever joins next.
  finished_.splice(finished_.end(), threads_, self);
  ended_.notify_all();
}

void ElasticTaskQueue::JoinFinished() {
  std::list<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(finished_);
  }
  for (auto& thread : ended) thread.join();
}

void ElasticTaskQueue::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Workers finish the queued tasks, then move themselves to finished_.
  for (;;) {
    std::list<std::thread> ended;
    {
      std::unique_lock lock(mutex_);
      ended_.wait(lock, [&] { return !finished_.empty() || threads_.empty(); });
      ended.swap(finished_);
      if (ended.empty()) break;
    }
    for (auto& thread : ended) thread.join();
  }
}

size_t ElasticTaskQueue::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace panels::web
