// Text from the Ethernet I/O controller: the line assembler of the socket,
// the record and board lines it parses, and the input lines of every board.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controller/ZelnoraSocket.h"
#include "controller/ZelnoraText.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CZelnoraSocket socket(nullptr);
  for (std::string_view read : fuzz::SplitIntoReads(data, size, CZelnoraSocket::kReadSize)) {
    socket.HandleReceivedText(read.data(), read.size());
    // The unfinished line is bounded whatever arrives.
    if (socket.GetPendingText().size() > CZelnoraSocket::kMaxPendingText) std::abort();
  }
  for (int connector = 0; connector <= 9; ++connector) {
    if (auto board = socket.GetBoard(connector)) {
      (void)board->GetElements();
      (void)board->GetCommandPrefix();
    }
  }
  (void)socket.GetState();
  (void)socket.GetId();
  return 0;
}
