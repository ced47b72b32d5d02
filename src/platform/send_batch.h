// Sends made together. While a thread handles everything one read brought (a
// burst of switch inputs, say), the links it sends on may hold back their
// segments and let them go as one when the batch ends: one segment and one
// wake-up of the peer for the burst instead of one per packet. Every send
// still reports its own failure; only the moment the bytes leave changes.
#pragma once
#include <functional>

namespace platform {

class SendBatch {
 public:
  // Opens a batch on the calling thread; one opened inside another joins it.
  SendBatch();
  // Closes it: the outermost batch runs every release registered, in order.
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

  // Whether the calling thread has a batch open.
  static bool IsOpen();
  // Runs `release` when the calling thread's batch closes. A link calls it when
  // it starts holding its segments back, once per batch.
  static void AtClose(std::function<void()> release);
};

}  // namespace platform
