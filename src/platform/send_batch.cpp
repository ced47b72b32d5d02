#include "platform/send_batch.h"

#include <utility>
#include <vector>

namespace platform {
namespace {

struct ThreadBatch {
  int depth = 0;
  std::vector<std::function<void()>> releases;
};
thread_local ThreadBatch t_batch;

}  // namespace

SendBatch::SendBatch() { ++t_batch.depth; }

SendBatch::~SendBatch() {
  if (--t_batch.depth > 0) return;
  // Taken first: a release may send, and that send must leave at once.
  std::vector<std::function<void()>> releases = std::move(t_batch.releases);
  t_batch.releases.clear();
  for (auto& release : releases) release();
}

bool SendBatch::IsOpen() { return t_batch.depth > 0; }

void SendBatch::AtClose(std::function<void()> release) { t_batch.releases.push_back(std::move(release)); }

}  // namespace platform
