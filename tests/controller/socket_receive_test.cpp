/*
 * Drives CZelnoraSocket's receive path by handing it text chunks through HandleReceivedText, then
 * checks what results. It looks at the notifications a RecordingHandler saw, the unfinished line
 * still pending, a table of boards by connector, and the socket's record fields. Table cases each
 * run in a fresh socket and handler, so nothing carries across cases. Separate tests cover
 * re-announced boards, boards outliving their socket, and pending text kept bounded when a line
 * never ends.
 */
#include "controller/ZelnoraSocket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controller/recording_handler.h"
#include "platform/socket_errors.h"

namespace {

using namespace std::string_literals;

// "connector:prefix:type:name" for every recorded board, by connector.
std::vector<std::string> BoardTable(const CZelnoraSocket& socket) {
  std::vector<std::string> table;
  // Only connectors 0 through 9 are scanned, so a board recorded under any other connector would
  // not appear in the table.
  for (int connector = 0; connector <= 9; ++connector) {
    auto board = socket.GetBoard(connector);
    if (!board) continue;
    char type[16];
    // A negative board type prints in decimal and any other in uppercase hex. A board whose type
    // was not parsed therefore reads -1, as in the row "7::-1:", while type 0x5002 reads 5002.
    std::snprintf(type, sizeof type, board->GetBoardType() < 0 ? "%d" : "%X", board->GetBoardType());
    std::string row = std::to_string(connector);
    // Rows join connector, prefix, type and name with ':'. For example, connector 1 with prefix
    // B1, type 0x5002 and name Radio gives "1:B1:5002:Radio".
    for (const std::string& part : {board->GetCommandPrefix(), std::string(type), board->GetBoardName()}) {
      row += ':';
      row += part;
    }
    table.push_back(row);
  }
  return table;
}

// The chunk's size is passed explicitly, so an embedded NUL built with the "s" literal reaches the
// socket instead of cutting the chunk short.
void Feed(CZelnoraSocket& socket, const std::string& chunk) { socket.HandleReceivedText(chunk.data(), chunk.size()); }

// Chunks are fed in order, and calls, pending and boards are compared exactly afterwards. A null
// check skips the extra per-case assertions.
struct ReceiveCase {
  const char* title;
  std::vector<std::string> chunks;
  std::vector<Call> calls;
  std::string pending;
  std::vector<std::string> boards;
  std::function<void(const CZelnoraSocket&)> check;
};

TEST(ZelnoraSocketReceive, ChunksBecomeRecordBoardsAndNotifications) {
  const ReceiveCase cases[] = {
      {"initial record",
       {},
       {},
       "",
       {},
       [](const CZelnoraSocket& s) {
         EXPECT_EQ(s.GetId(), -1);
         EXPECT_EQ(s.GetClient(), "Unknown");
         EXPECT_FALSE(s.GetCopyright().empty());
         EXPECT_EQ(s.GetVersion(), "Not Set");
         EXPECT_EQ(s.GetFirmware(), "");
         EXPECT_EQ(s.GetName(), "Unknown");
         EXPECT_EQ(s.GetDescription(), "");
         EXPECT_EQ(s.GetSerial(), "");
         EXPECT_EQ(s.GetState(), 0);
         EXPECT_EQ(s.GetBoardCount(), 0);
       }},
      {"a complete line is processed, the partial one kept",
       {"STATE=4\r\nBOARD=1:5002:Radio:1"},
       {{"State", {4}}},
       "BOARD=1:5002:Radio:1",
       {},
       nullptr},
      {"the next read completes the kept line",
       {"STATE=4\r\nBOARD=1:5002:Radio:1", "\r\n"},
       {{"State", {4}}},
       "",
       {"1:B1:5002:Radio"},
       nullptr},
      {"a line cut anywhere", {"STA", "TE=", "4\r", "\n"}, {{"State", {4}}}, "", {}, nullptr},
      {"a chunk ending with LF leaves nothing",
       {"NAME=x\n"},
       {},
       "",
       {},
       [](const CZelnoraSocket& s) { EXPECT_EQ(s.GetName(), "x"); }},
      {"CR LF alone and empty lines", {"\r\n", "\n\n\nSTATE=2\n"}, {{"State", {2}}}, "", {}, nullptr},
      {"only one CR is removed",
       {"NAME=x\r\r\n"},
       {},
       "",
       {},
       [](const CZelnoraSocket& s) { EXPECT_EQ(s.GetName(), "x\r"); }},
      {"the value keeps further '='",
       {"NAME=a=b\n"},
       {},
       "",
       {},
       [](const CZelnoraSocket& s) { EXPECT_EQ(s.GetName(), "a=b"); }},
      {"text after a NUL is lost",
       {"NAME=ab\0c\nDESC=x\n"s},
       {},
       "NAME=ab",
       {},
       [](const CZelnoraSocket& s) {
         // The name stays unset although "NAME=ab" came before the NUL. That text is left pending
         // without a line end, and the DESC line after the NUL never takes effect.
         EXPECT_EQ(s.GetName(), "Unknown");
         EXPECT_EQ(s.GetDescription(), "");
       }},
      {"input lines take the connector from the key's second character",
       {"BOARD=1:5002:R:i\r\nB12=SW:4:ON\r\nBX=1\r\nB=1\r\nB2=SW:1:ON\r\n"},
       {{"Switch", {1, 4, 1}}},
       "",
       {"1:B1:5002:R"},
       nullptr},
      {"input lines missing fields are dropped",
       {"BOARD=2:5002:a:b\nB2=SW\nB2=EN:3\nB2=EN:3:W\nB2=ANALOG:9:1\nB2=PWM:6\n"},
       {{"Encoder", {2, 3, 87}}, {"Analog", {2, 1, 9}}, {"PWM", {2, 6}}},
       "",
       {"2:B2:5002:a"},
       nullptr},
      {"a board value without four fields", {"BOARD=7:5003\n"}, {}, "", {"7::-1:"}, nullptr},
      {"a board announced for a non-digit connector", {"BOARD=x:5003:a:b\n"}, {}, "", {"0:Bx:5003:a"}, nullptr},
      {"ID is hexadecimal and case counts in its key",
       {"ID=1A\nid=2B\nId=3C\nID=zz\n"},
       {},
       "",
       {},
       [](const CZelnoraSocket& s) { EXPECT_EQ(s.GetId(), 26); }},
      {"STATE reads its leading number",
       {"STATE=abc\nSTATE= -12x\nSTATE=70000\n"},
       {{"State", {0}}, {"State", {0xFFF4}}, {"State", {70000 & 0xFFFF}}},
       "",
       {},
       [](const CZelnoraSocket& s) { EXPECT_EQ(s.GetState(), 70000); }},
      {"keys and their letter case",
       {"board=1:5002:a:b\nstate=3\nSerial=S1\nfirmware=F\nCOPYRIGHT=C\nDesc=D\nclient=CL\n"
        "Version=V\nERROR=e\nMSG=m\nPulse=p\n=x\ngarbage\nSTATUS=1\nBoArd=2:5002:a:b\n"},
       {},
       "",
       {"2:B2:5002:a"},
       [](const CZelnoraSocket& s) {
         EXPECT_EQ(s.GetSerial(), "S1");
         EXPECT_EQ(s.GetFirmware(), "F");
         EXPECT_EQ(s.GetCopyright(), "C");
         EXPECT_EQ(s.GetDescription(), "D");
         EXPECT_EQ(s.GetClient(), "CL");
         EXPECT_EQ(s.GetVersion(), "V");
         // State stays 0 although "state=3" was fed, and of the two board lines only the "BoArd"
         // one yields a board.
         EXPECT_EQ(s.GetState(), 0);
       }},
      {"CONFIG goes to the board of its connector",
       {"BOARD=2:5002:a:b\nCONFIG=2:led,a:1,b:64,c:64\nCONFIG=3:switch,a:1\nCONFIG=\n"},
       {},
       "",
       {"2:B2:5002:a"},
       [](const CZelnoraSocket& s) {
         // The CONFIG for connector 3 has no board and the empty CONFIG names no connector. So
         // board 2 alone is expected to hold elements: exactly one, keyed 2, with value2 64.
         const auto elements = s.GetBoard(2)->GetElements();
         ASSERT_EQ(elements.size(), 1u);
         EXPECT_EQ(elements.at(2).value2, 64);
       }},
  };
  for (const ReceiveCase& c : cases) {
    // Labels any failure below with the case title, since all cases share one test.
    SCOPED_TRACE(c.title);
    RecordingHandler handler;
    // A new handler and socket per case keep records, boards and pending text from leaking between
    // cases.
    CZelnoraSocket socket(handler.GetWindow());
    for (const std::string& chunk : c.chunks) Feed(socket, chunk);
    EXPECT_EQ(handler.Calls(), c.calls);  // sent notifications are handled before the feed returns
    EXPECT_EQ(socket.GetPendingText(), c.pending);
    EXPECT_EQ(BoardTable(socket), c.boards);
    if (c.check) c.check(socket);
  }
}

TEST(ZelnoraSocketReceive, AnnouncingABoardAgainReplacesAndDetachesTheOldOne) {
  // A null window means no notifications can be raised, so only the board records are checked.
  CZelnoraSocket socket(nullptr);
  Feed(socket, "BOARD=3:5001:Radio:1\r\n");
  const std::shared_ptr<CZelnoraBoard> first = socket.GetBoard(3);
  Feed(socket, "BOARD=3:5001:Radio:1\r\n");
  const std::shared_ptr<CZelnoraBoard> second = socket.GetBoard(3);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(socket.GetBoardCount(), 1);
  EXPECT_TRUE(socket.HasBoard(3));
  EXPECT_FALSE(socket.HasBoard(4));
  EXPECT_EQ(first->SendLine("B3:CLEAR\r\n"), -1);  // the old board no longer reaches the socket
  // A send from the replaced board fails with the same not-initialised error as one from a board
  // whose socket is gone.
  EXPECT_EQ(platform::WSAGetLastError(), platform::kWSANOTINITIALISED);
}

TEST(ZelnoraSocketReceive, BoardsOutlivingTheSocketFailSafely) {
  // Declared outside the inner scope so the board is still held after the socket is destroyed at
  // the closing brace.
  std::shared_ptr<CZelnoraBoard> board;
  {
    CZelnoraSocket socket(nullptr);
    Feed(socket, "BOARD=2:5002:Radio:1\nSTATE=4\nB2=SW:1:ON\n");  // no window: nothing raised
    board = socket.GetBoard(2);
  }
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->SendLine("B2:CLEAR\r\n"), -1);
  EXPECT_EQ(platform::WSAGetLastError(), platform::kWSANOTINITIALISED);
}

TEST(ZelnoraSocketReceive, AnOversizedLineIsDroppedAndPendingStaysBounded) {
  RecordingHandler handler;
  CZelnoraSocket socket(handler.GetWindow());
  // Each block is one full read's worth, so 300 feeds push far past kMaxPendingText, and the bound
  // is checked after every feed.
  const std::string block(CZelnoraSocket::kReadSize, 'A');
  // Standard error is captured to confirm the drop note is written exactly once.
  testing::internal::CaptureStderr();
  Feed(socket, "NAME=");
  for (int i = 0; i < 300; ++i) {  // 1.2 MB without a line feed
    Feed(socket, block);
    ASSERT_LE(socket.GetPendingText().size(), CZelnoraSocket::kMaxPendingText);
  }
  // "AAA" and the line feed end the oversized line, which must be discarded whole, tail included.
  // The STATE and DESC lines after it are expected to be processed normally.
  Feed(socket, "AAA\r\nSTATE=5\r\nDESC=after\r\n");
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_EQ(handler.Calls(), (std::vector<Call>{{"State", {5}}}));
  EXPECT_EQ(socket.GetName(), "Unknown");  // the oversized line, tail included, is gone
  EXPECT_EQ(socket.GetDescription(), "after");
  EXPECT_EQ(socket.GetPendingText(), "");
  EXPECT_NE(note.find("dropped a line longer than 65536 bytes"), std::string::npos) << note;
  // Searching for a second "dropped" after the first shows the note is written once for the whole
  // line, not once per block.
  EXPECT_EQ(note.find("dropped", note.find("dropped") + 1), std::string::npos) << "noted once";
}

TEST(ZelnoraSocketReceive, LongLinesWithinTheBoundAreKept) {
  CZelnoraSocket socket(nullptr);
  // "NAME=" plus 60000 characters and a line feed makes 60006 bytes, under the 65536 named in the
  // drop note. It is fed in kReadSize slices so the line spans many reads.
  const std::string name(60000, 'n');
  const std::string line = "NAME=" + name + "\n";
  for (std::size_t at = 0; at < line.size(); at += CZelnoraSocket::kReadSize) {
    Feed(socket, line.substr(at, CZelnoraSocket::kReadSize));
  }
  EXPECT_EQ(socket.GetName(), name);
}

}  // namespace
