// The stand-in over loopback, driven by codec-built packets and the control
// channel: exceptions, several clients, garbage, and the control commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "extra_packets.h"
#include "sim_harness.h"
#include "simulator_core.h"

namespace zelsim {
namespace {

using namespace testing;
namespace wire = simconnect::wire;

// Lays out a menu text as NUL-ended strings: title, prompt, then each item, closed by one more
// NUL. ("T", "P", {"A"}) gives T, 0, P, 0, A, 0, 0, which is seven bytes. With no items, the
// prompt's NUL is followed straight by the closing one.
wire::Bytes MenuBlock(const std::string& title, const std::string& prompt, const std::vector<std::string>& items) {
  wire::Bytes block;
  for (const std::string* part : {&title, &prompt}) {
    block.insert(block.end(), part->begin(), part->end());
    block.push_back(0);
  }
  for (const std::string& item : items) {
    block.insert(block.end(), item.begin(), item.end());
    block.push_back(0);
  }
  block.push_back(0);
  return block;
}

// Each test gets a fresh simulator on ephemeral ports. sim_ is declared before control_, so the
// control client connects to a port that already exists and is destroyed before the simulator
// stops.
class ServerTest : public ::testing::Test {
 protected:
  RunningSimulator sim_;
  ControlClient control_{sim_.ControlPort()};
};

TEST_F(ServerTest, OpenIsAnsweredWithTheSimulatorsNameAndVersions) {
  RawClient client(sim_.SimConnectPort());
  client.Send(wire::OpenPacket{"Raw client"});
  const auto open = client.Next<wire::OpenMessage>();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->appName, kSimulatorName);
  EXPECT_EQ(open->simConnectVersionMajor, 10u);
  EXPECT_EQ(open->simConnectBuildMajor, 61259u);
  // The count in the answer shows the open was registered. The clients listing has one line per
  // client plus a closing line, and the first starts with id 1, the name sent and the loopback
  // address.
  EXPECT_EQ(control_.Final("wait clients 1"), "ok 1");
  const auto clients = control_.Command("clients");
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0].rfind("client 1 \"Raw client\" 127.0.0.1:", 0), 0u) << clients[0];
}

// Expected outcome of one bad packet: the exception code and the 1-based position of the parameter
// the server blames.
struct ExceptionCase {
  const char* name;
  wire::ClientPacket packet;
  std::uint32_t exception;
  std::uint32_t index;
};

TEST_F(ServerTest, ExceptionsNameTheFailingPacketAndParameter) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  // Event id 1 and definition 1 are set up first, so the cases can hit an id already mapped and
  // request data on a definition that exists.
  client.Send(wire::MapClientEventToSimEventPacket{1, "COM_RADIO_WHOLE_INC"});
  client.Send(wire::AddToDataDefinitionPacket{1, "LIGHT PANEL", "BOOL", 1, 0.0f, 1});

  // Parameter positions count from the first field. In AddToDataDefinitionPacket{2, variable,
  // unit, type, ...} the variable is 2, the unit 3 and the type 4. In the request rows, definition
  // 99 is 2, object 77 is 3 and period 9 is 4.
  const ExceptionCase cases[] = {
      {"event id mapped again", wire::MapClientEventToSimEventPacket{1, "COM_RADIO_WHOLE_DEC"}, 9, 1},
      {"unknown event name", wire::MapClientEventToSimEventPacket{2, "COM_RADIO_WHOLE_SIDEWAYS"}, 7, 2},
      {"unknown variable", wire::AddToDataDefinitionPacket{2, "AIRSPEED OF A SWALLOW", "knots", 3, 0.0f, 1}, 7, 2},
      {"unknown unit", wire::AddToDataDefinitionPacket{2, "COM ACTIVE FREQUENCY:1", "furlongs", 3, 0.0f, 1}, 7, 3},
      {"unit of another quantity", wire::AddToDataDefinitionPacket{2, "LIGHT PANEL", "MHz", 1, 0.0f, 1}, 7, 3},
      {"string type for a number", wire::AddToDataDefinitionPacket{2, "LIGHT PANEL", "BOOL", 9, 0.0f, 1}, 18, 4},
      {"request on a missing definition", wire::RequestDataOnSimObjectPacket{5, 99, 0, 2, 3, 0, 0, 0}, 3, 2},
      {"request for another object", wire::RequestDataOnSimObjectPacket{5, 1, 77, 2, 3, 0, 0, 0}, 3, 3},
      {"request with a bad period", wire::RequestDataOnSimObjectPacket{5, 1, 0, 9, 3, 0, 0, 0}, 27, 4},
      {"clear a missing definition", wire::ClearDataDefinitionPacket{99}, 3, 1},
      {"transmit an unmapped event", wire::TransmitClientEventPacket{0, 42, 0, 1, 0x10}, 3, 2},
      {"unknown system event", wire::SubscribeToSystemEventPacket{7, "SimWobble"}, 7, 2},
      {"unsubscribe what was never subscribed", wire::UnsubscribeFromSystemEventPacket{8}, 3, 1},
      {"unknown system state", wire::RequestSystemStatePacket{1, "Weather"}, 7, 2},
      {"delete a missing menu item", wire::MenuDeleteItemPacket{12}, 3, 1},
      {"sub-item of a missing item", wire::MenuAddSubItemPacket{12, "Sub", 13, 0}, 3, 1},
      {"bad text type", wire::TextPacket{0x0300, 1.0f, 9, {'x', 0}}, 27, 1},
  };
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t id = client.Send(c.packet);
    const auto exception = client.Next<wire::ExceptionMessage>();
    ASSERT_TRUE(exception.has_value());
    // The send id in the exception must be the one Send returned for this packet, so an exception
    // left over from an earlier case fails here.
    EXPECT_EQ(*exception, (wire::ExceptionMessage{c.exception, id, c.index}));
  }
}

// Accepted packets get no answer of their own, so success shows as the absence of exceptions.
// Custom dotted names, an empty name, lower-case names and units, and another system state are all
// taken.
TEST_F(ServerTest, CustomPrivateAndCaseBlindNamesAreAccepted) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  const wire::ClientPacket accepted[] = {
      wire::MapClientEventToSimEventPacket{303, "QVK-XPNDR.Mode"},
      wire::MapClientEventToSimEventPacket{304, ""},
      wire::MapClientEventToSimEventPacket{305, "xpndr_set"},
      wire::SubscribeToSystemEventPacket{7, "simstart"},
      wire::AddToDataDefinitionPacket{1, "com active frequency:2", "mhz", 4, 0.0f, 1},
      wire::RequestSystemStatePacket{1, "DialogMode"},
  };
  for (const auto& packet : accepted) client.Send(packet);
  // A failing packet after them: its exception is the first one to arrive.
  const std::uint32_t sentinel = client.Send(wire::ClearDataDefinitionPacket{99});
  const auto exception = client.Next<wire::ExceptionMessage>();
  ASSERT_TRUE(exception.has_value());
  // A refusal of any earlier packet would arrive first, carrying a smaller send id, so matching
  // the sentinel shows none was refused.
  EXPECT_EQ(exception->sendId, sentinel);
}

TEST_F(ServerTest, RequestsBeforeOpenAreRefused) {
  RawClient client(sim_.SimConnectPort());
  const std::uint32_t id = client.Send(wire::RequestSystemStatePacket{1, "Sim"});
  // A request before open is refused with no parameter index, and the link stays usable, as the
  // open that follows succeeds.
  EXPECT_EQ(client.Next<wire::ExceptionMessage>(), (wire::ExceptionMessage{4, id, kUnknownIndex}));
  EXPECT_TRUE(client.Open());
}

TEST_F(ServerTest, AnOpenOfAnotherVersionIsRefusedAndTheLinkEnds) {
  RawClient client(sim_.SimConnectPort());
  wire::OpenPacket open{"Too new"};
  // A build number other than the 61259 the server reports for itself is refused with the unknown
  // index, and the server then closes the link.
  open.buildMajor = 62615;
  const std::uint32_t id = client.Send(open);
  EXPECT_EQ(client.Next<wire::ExceptionMessage>(), (wire::ExceptionMessage{5, id, kUnknownIndex}));
  EXPECT_TRUE(client.WaitClosed());
}

// Each persona answers the protocols it takes as itself and refuses the
// others; the newer simulators take texts and menus and show none.
TEST(StandInPersonas, TakeTheirProtocolsAndAnswerAsThemselves) {
  // Per persona: the name it reports on open, the protocols it accepts, and whether an added menu
  // item shows up in the addons listing.
  struct Case {
    const char* persona;
    const char* name;
    std::vector<std::uint32_t> taken;
    bool showsMenus;
  };
  const Case cases[] = {{"fsx", kSimulatorName, {4}, true},
                        {"p3d4", "Zelnora Stand-in Simulator (Prepar3D v4)", {4}, true},
                        {"msfs2020", "KittyHawk", {4, 5}, false},
                        {"msfs2024", "SunRise", {5, 6}, false}};
  for (const Case& c : cases) {
    // A separate simulator per persona, since the persona is chosen when the simulator is built.
    RunningSimulator sim(c.persona);
    ControlClient control(sim.ControlPort());
    for (std::uint32_t protocol = 4; protocol <= 6; ++protocol) {
      SCOPED_TRACE(std::string(c.persona) + " protocol " + std::to_string(protocol));
      RawClient client(sim.SimConnectPort());
      // The open packet is built for the protocol under test and the header carries the same
      // protocol, so each of 4, 5 and 6 is tried on a fresh connection.
      const std::uint32_t id = client.Send(*wire::OpenPacketFor(protocol, "Raw client"), protocol);
      const bool taken = std::find(c.taken.begin(), c.taken.end(), protocol) != c.taken.end();
      if (!taken) {
        EXPECT_EQ(client.Next<wire::ExceptionMessage>(), (wire::ExceptionMessage{5, id, kUnknownIndex}));
        EXPECT_TRUE(client.WaitClosed());
        continue;
      }
      const auto open = client.Next<wire::OpenMessage>();
      ASSERT_TRUE(open.has_value());
      EXPECT_EQ(open->appName, c.name);
      client.Send(wire::MenuAddItemPacket{"Zelnora", 7, 0}, protocol);
      client.Send(wire::RequestSystemStatePacket{1, "Sim"}, protocol);  // answered after the menu call
      ASSERT_TRUE(client.Next<wire::SystemStateMessage>());
      // The state answer is only read once the menu packet was handled, so the listing is current.
      // With menus shown it holds the item line plus a closing line; otherwise it holds only "ok
      // 0".
      const auto addons = control.Command("addons");
      if (c.showsMenus) {
        ASSERT_EQ(addons.size(), 2u);
        EXPECT_NE(addons[0].find(" 7 \"Zelnora\""), std::string::npos) << addons[0];
      } else {
        EXPECT_EQ(addons, std::vector<std::string>{"ok 0"});
      }
    }
  }
}

// Builds a bare 16-byte header from four 32-bit fields copied in host byte order, with no body, so
// the size field can claim any length.
wire::Bytes Header(std::uint32_t size, std::uint32_t protocol, std::uint32_t type, std::uint32_t id) {
  wire::Bytes bytes(16);
  const std::uint32_t fields[] = {size, protocol, type, id};
  std::memcpy(bytes.data(), fields, 16);
  return bytes;
}

TEST_F(ServerTest, AClientSendingGarbageIsDroppedAndLoggedWhileOthersGoOn) {
  // Overwrites the first byte of a real clear-definition packet's size field with 24 and sizes its
  // buffer to 24 bytes. The link stays framed, but the length does not fit that call.
  wire::Bytes wrongSize = wire::EncodePacket(wire::ClearDataDefinitionPacket{1}, 9);
  wrongSize[0] = 24;
  wrongSize.resize(24);
  const struct {
    const char* name;
    wire::Bytes bytes;
    const char* logged;
  } cases[] = {
      {"size below a header", Header(8, 4, 0xF0000035, 2), "garbage from the client (bad size field)"},
      {"size above the limit", Header(0x7FFFFFFF, 4, 0xF0000035, 2), "garbage from the client (bad size field)"},
      {"type without marker", Header(16, 4, 0x00000035, 2), "garbage from the client (packet type 0x00000035)"},
      {"another protocol", Header(16, 77, 0xF0000035, 2), "garbage from the client (protocol 77)"},
      {"size that does not fit the call", wrongSize, "bad size field"},
      {"text bytes",
       wire::Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'},
       "garbage from the client (bad size field)"},
  };
  // The bystander stays open throughout and must keep being served after each rogue is dropped.
  RawClient bystander(sim_.SimConnectPort());
  ASSERT_TRUE(bystander.Open("Bystander"));
  std::uint32_t request = 0;
  // The bystander is client 1 and each rogue takes the next id: 2 for the first case, 3 for the
  // second. The id names which disconnect line to wait for.
  ClientId rogueId = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient rogue(sim_.SimConnectPort());
    ASSERT_TRUE(rogue.Open("Rogue"));
    ++rogueId;
    rogue.SendBytes(c.bytes);
    EXPECT_TRUE(rogue.WaitClosed());
    EXPECT_TRUE(sim_.WaitForLog("client " + std::to_string(rogueId) + " disconnected: " + c.logged));

    // A fresh request id per round makes sure the answer belongs to this round and not an earlier
    // one.
    bystander.Send(wire::RequestSystemStatePacket{++request, "Sim"});
    const auto state = bystander.Next<wire::SystemStateMessage>();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->requestId, request);
  }
  // Only the bystander is left once every rogue was dropped.
  EXPECT_EQ(control_.Final("wait clients 1"), "ok 1");
}

// Both clients use event id 1, definition 1 and request 5; the values show that these ids are kept
// per client, each bound to its own variable.
TEST_F(ServerTest, EachClientHasItsOwnMappingsDefinitionsAndRequests) {
  RawClient a(sim_.SimConnectPort());
  RawClient b(sim_.SimConnectPort());
  ASSERT_TRUE(a.Open("A"));
  ASSERT_TRUE(b.Open("B"));
  // The same ids on both: no duplicate, each gets its own variable.
  a.Send(wire::MapClientEventToSimEventPacket{1, "COM_RADIO_WHOLE_INC"});
  b.Send(wire::MapClientEventToSimEventPacket{1, "NAV1_RADIO_WHOLE_INC"});
  a.Send(wire::AddToDataDefinitionPacket{1, "COM STANDBY FREQUENCY:1", "Khz", 3, 0.0f, 11});
  b.Send(wire::AddToDataDefinitionPacket{1, "NAV STANDBY FREQUENCY:1", "Khz", 3, 0.0f, 22});
  a.Send(wire::RequestDataOnSimObjectPacket{5, 1, 0, 2, 3, 0, 0, 0});
  b.Send(wire::RequestDataOnSimObjectPacket{5, 1, 0, 2, 3, 0, 0, 0});

  // Reads the datum id from the first four bytes and its value as a float from the next four.
  const auto value = [](const wire::SimObjectDataMessage& m) {
    std::uint32_t datum = 0;
    float v = 0;
    std::memcpy(&datum, m.data.data(), 4);
    std::memcpy(&v, m.data.data() + 4, 4);
    return std::make_pair(datum, v);
  };
  auto first = a.Next<wire::SimObjectDataMessage>();
  ASSERT_TRUE(first);
  // COM standby starts at 118025 kHz and NAV standby at 113900 kHz, each returned in the Khz unit
  // asked for.
  EXPECT_EQ(value(*first), std::make_pair(11u, 118025.0f));
  first = b.Next<wire::SimObjectDataMessage>();
  ASSERT_TRUE(first);
  EXPECT_EQ(value(*first), std::make_pair(22u, 113900.0f));

  // Each client's event 1 steps its own mapped radio by one megahertz: NAV1 whole up turns 113900
  // into 114900, and COM whole up turns 118025 into 119025.
  b.Send(wire::TransmitClientEventPacket{0, 1, 0, 1, 0x10});
  const auto nav = b.Next<wire::SimObjectDataMessage>();
  ASSERT_TRUE(nav);
  EXPECT_EQ(value(*nav), std::make_pair(22u, 114900.0f));
  a.Send(wire::TransmitClientEventPacket{0, 1, 0, 1, 0x10});
  const auto com = a.Next<wire::SimObjectDataMessage>();
  ASSERT_TRUE(com);
  EXPECT_EQ(value(*com), std::make_pair(11u, 119025.0f));

  // The events log keeps sending order, with the client id as the second number, so client 2's NAV
  // event comes first. Its three lines are the two events and a closing line.
  const auto events = control_.Command("events");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "event 1 2 NAV1_RADIO_WHOLE_INC 0 applied 0x00000000");
  EXPECT_EQ(events[1], "event 2 1 COM_RADIO_WHOLE_INC 0 applied 0x00000000");
}

// The menu goes out as a text of type 0x0200 with event id 203, and the server answers at once
// with the displayed result under that id.
TEST_F(ServerTest, AMenuTextIsShownAndAnsweredThroughTheControlChannel) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  client.Send(wire::TextPacket{
      0x0200, 0.0f, 203,
      MenuBlock("COMM Radio Configuration Menu", "Please choose an assignment for this radio:", {"COM1", "COM2"})});
  const auto displayed = client.Next<wire::EventMessage>();
  EXPECT_EQ(displayed, (wire::EventMessage{kNoGroup, 203, text_result::kDisplayed}));

  // wait menu answers with the client id, event id and title of the menu on screen; a title after
  // it, quoted or not, only matches that menu.
  EXPECT_EQ(control_.Final("wait menu"), "ok 1 203 \"COMM Radio Configuration Menu\"");
  // A title names the menu waited for.
  EXPECT_EQ(control_.Final("wait menu COMM Radio Configuration Menu"), "ok 1 203 \"COMM Radio Configuration Menu\"");
  // wait-timeout sets the default limit for later waits, so the unmatched title fails after 100
  // ms. It is set back to 5000 so later waits in this test do not fail early.
  EXPECT_EQ(control_.Final("wait-timeout 100"), "ok");
  EXPECT_EQ(control_.Final("wait menu \"NAV Radio Configuration Menu\""), "error timeout after 100 ms");
  EXPECT_EQ(control_.Final("wait-timeout 5000"), "ok");
  // A number first is that wait's own limit.
  EXPECT_EQ(control_.Final("wait 30 menu \"NAV Radio Configuration Menu\""), "error timeout after 30 ms");
  EXPECT_EQ(control_.Final("wait 30 menu"), "ok 1 203 \"COMM Radio Configuration Menu\"");
  EXPECT_EQ(
      control_.Command("menus"),
      (std::vector<std::string>{
          "menu 1 203 displayed 0 \"COMM Radio Configuration Menu\" \"Please choose an assignment for this radio:\"",
          "item 1 \"COM1\"", "item 2 \"COM2\"", "ok 3"}));
  // Answers count items from 1, so 3 is out of range for two items. Answering 2 sends the client
  // result 1, its position from zero, and takes the menu away, so a further answer finds none.
  EXPECT_EQ(control_.Final("answer 3"), "error the menu has no item 3");
  EXPECT_EQ(control_.Final("answer 2"), "ok");
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 203, 1}));
  EXPECT_EQ(control_.Final("answer 1"), "error no menu on screen");

  // The two other ways a menu leaves the screen, each reported to the client with its own result
  // code under the menu's event id 205.
  const struct {
    const char* command;
    std::uint32_t result;
  } closings[] = {{"remove", text_result::kRemoved}, {"timeout", text_result::kTimeout}};
  for (const auto& c : closings) {
    SCOPED_TRACE(c.command);
    client.Send(wire::TextPacket{0x0200, 0.0f, 205, MenuBlock("Reset", "Sure?", {"Yes", "No"})});
    EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 205, text_result::kDisplayed}));
    EXPECT_EQ(control_.Final(c.command), "ok");
    EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 205, c.result}));
  }
}

// Type 0x0101 for 5 seconds with event id 9: the listing shows the type name print-white and the
// duration, and wait text matches a part of the text.
TEST_F(ServerTest, PrintTextsAreListedAndTheirWaitAnswers) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  const std::string text = "Reloading controller......";
  wire::Bytes block(text.begin(), text.end());
  block.push_back(0);
  client.Send(wire::TextPacket{0x0101, 5.0f, 9, block});
  EXPECT_EQ(control_.Final("wait text Reloading"), "ok \"Reloading controller......\"");
  EXPECT_EQ(control_.Command("texts"),
            (std::vector<std::string>{"text 1 9 displayed print-white 5 \"Reloading controller......\"", "ok 1"}));
}

// Sub-item 3 carries data 77, which comes back in the event when it is selected; sub-item 2
// carries 0.
TEST_F(ServerTest, AddonMenuEntriesAreChosenByIdOrText) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  client.Send(wire::MenuAddItemPacket{"Zelnora Ethernet Radios", 1, 0});
  client.Send(wire::MenuAddSubItemPacket{1, "Reload controller", 2, 0});
  client.Send(wire::MenuAddSubItemPacket{1, "About...", 3, 77});
  // wait addon finds an entry by its text and answers with the client id and the entry id.
  EXPECT_EQ(control_.Final("wait addon About..."), "ok 1 3");
  EXPECT_EQ(control_.Command("addons"),
            (std::vector<std::string>{"addon 1 1 \"Zelnora Ethernet Radios\"", "subitem 1 1 2 \"Reload controller\"",
                                      "subitem 1 1 3 \"About...\"", "ok 3"}));
  EXPECT_EQ(control_.Final("select 1 3"), "ok");
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 3, 77}));
  // Selecting by quoted texts, parent then sub-item, resolves to client 1 and entry 2 and sends
  // that entry's event.
  EXPECT_EQ(control_.Final("select \"Zelnora Ethernet Radios\" \"Reload controller\""), "ok 1 2");
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 2, 0}));
  EXPECT_EQ(control_.Final("select 1 1"), "error client 1 has no menu entry 1 to choose");  // opens a sub-menu

  // The state round trip ensures the delete was handled before the addons listing is read, which
  // must then be empty.
  client.Send(wire::MenuDeleteItemPacket{1});  // takes its sub-items along
  client.Send(wire::RequestSystemStatePacket{1, "Sim"});
  ASSERT_TRUE(client.Next<wire::SystemStateMessage>());
  EXPECT_EQ(control_.Command("addons"), (std::vector<std::string>{"ok 0"}));
}

// Subscribes to start, stop and the Sim event under ids 7, 8 and 9, and checks that the Sim state
// reads 1 while running.
TEST_F(ServerTest, StartAndStopReachTheSubscribersAndTheSimState) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  client.Send(wire::SubscribeToSystemEventPacket{7, "SimStart"});
  client.Send(wire::SubscribeToSystemEventPacket{8, "SimStop"});
  client.Send(wire::SubscribeToSystemEventPacket{9, "Sim"});
  client.Send(wire::RequestSystemStatePacket{1, "Sim"});
  EXPECT_EQ(client.Next<wire::SystemStateMessage>()->integer, 1u);

  // Stopping sends the stop event and then the Sim event, in that order, and the state reads 0
  // afterwards.
  EXPECT_EQ(control_.Final("sim stop"), "ok stopped");
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 8, 0}));
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 9, 0}));
  client.Send(wire::RequestSystemStatePacket{2, "Sim"});
  EXPECT_EQ(client.Next<wire::SystemStateMessage>()->integer, 0u);

  // After id 9 is unsubscribed and a state round trip confirms it, starting sends the start event
  // under id 7, and the state reads 1 again.
  client.Send(wire::UnsubscribeFromSystemEventPacket{9});
  client.Send(wire::RequestSystemStatePacket{3, "DialogMode"});
  ASSERT_TRUE(client.Next<wire::SystemStateMessage>());  // the unsubscription has been handled
  EXPECT_EQ(control_.Final("sim start"), "ok running");
  EXPECT_EQ(client.Next<wire::EventMessage>(), (wire::EventMessage{kNoGroup, 7, 0}));
  client.Send(wire::RequestSystemStatePacket{4, "Sim"});
  const auto state = client.Next<wire::SystemStateMessage>();  // no Sim event came before it
  ASSERT_TRUE(state);
  EXPECT_EQ(state->integer, 1u);
}

// Client 1 is the first opened. quit sends it a quit message before closing the link, while drop
// ends client 2's link with no message, after which the server no longer knows id 2.
TEST_F(ServerTest, QuitAndDropEndTheLinks) {
  RawClient quitting(sim_.SimConnectPort());
  RawClient dropped(sim_.SimConnectPort());
  ASSERT_TRUE(quitting.Open("Quitting"));
  ASSERT_TRUE(dropped.Open("Dropped"));
  EXPECT_EQ(control_.Final("quit 1"), "ok 1");
  EXPECT_TRUE(quitting.Next<wire::QuitMessage>().has_value());
  EXPECT_TRUE(quitting.WaitClosed());
  EXPECT_EQ(control_.Final("drop 2"), "ok 1");
  EXPECT_FALSE(dropped.Next<wire::QuitMessage>().has_value());
  EXPECT_EQ(control_.Final("quit 2"), "error no client \"2\"");
  EXPECT_EQ(control_.Final("wait clients 0"), "ok 0");
}

// The definition reads the transponder code in BCO16. The first data message is the starting
// value, and the set below produces a second one.
TEST_F(ServerTest, SetVariablesReachDataRequestsAndGetReadsThemBack) {
  RawClient client(sim_.SimConnectPort());
  ASSERT_TRUE(client.Open());
  client.Send(wire::AddToDataDefinitionPacket{301, "TRANSPONDER CODE:1", "BCO16", 3, 0.0f, 301});
  client.Send(wire::RequestDataOnSimObjectPacket{301, 301, 0, 2, 3, 0, 0, 0});
  ASSERT_TRUE(client.Next<wire::SimObjectDataMessage>());
  EXPECT_EQ(control_.Final("set TRANSPONDER CODE:1 0x7700"), "ok 0x7700");
  const auto data = client.Next<wire::SimObjectDataMessage>();
  ASSERT_TRUE(data);
  float code = 0;
  std::memcpy(&code, data->data.data() + 4, 4);
  // 0x7700 read as a float is 30464: the code word travels as its number, not as the digits 7700.
  EXPECT_EQ(code, 30464.0f);  // 0x7700

  // set answers in the unit given, and get reports frequencies in kilohertz unless a unit is
  // named. Names and units match regardless of case, and each error names its reason.
  const struct {
    const char* command;
    const char* answer;
  } cases[] = {
      {"set COM STANDBY FREQUENCY:2 121.9 MHz", "ok 121.9"},
      {"get COM STANDBY FREQUENCY:2", "ok 121900"},
      {"get \"COM STANDBY FREQUENCY:2\" Hz", "ok 121900000"},
      {"get com standby frequency:2 mhz", "ok 121.9"},
      {"set LIGHT PANEL 0", "ok 0"},
      {"get LIGHT PANEL", "ok 0"},
      {"get LIGHT PANEL MHz", "error unit \"MHz\" does not fit"},
      {"set LIGHT PANEL on", "error not a number: \"on\""},
      {"get WING SPAN", "error unknown variable \"WING SPAN\""},
      {"set WING SPAN 3", "error usage: set NAME VALUE [UNIT] with a known variable"},
      {"frobnicate", "error unknown command \"frobnicate\" (try help)"},
  };
  for (const auto& c : cases) EXPECT_EQ(control_.Final(c.command), c.answer) << c.command;
}

// Writes one batch at once: a CRLF line, an empty line, a wait that times out, a 5000-character
// line and more commands. The empty line gets no answer, so eight lines yield seven answers, in
// the order sent even though the wait holds the next ones for 50 ms.
TEST_F(ServerTest, ControlLinesAreAnsweredInOrderAndBounded) {
  Channel raw(sim_.ControlPort());
  const std::string batch = "sim\r\n\nstatus\nwait-timeout 50\nwait menu\nsim\n" + std::string(5000, 'x') + "\nsim\n";
  raw.Write(batch.data(), batch.size());
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::size_t answers = 0;
  // Reads until seven newlines have arrived, since the answers can come split over several reads.
  while (answers < 7) {
    const auto bytes = raw.ReadSome(deadline);
    ASSERT_TRUE(bytes && !bytes->empty());
    received.append(bytes->begin(), bytes->end());
    answers = static_cast<std::size_t>(std::count(received.begin(), received.end(), '\n'));
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(received.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "ok running");
  EXPECT_EQ(lines[1].rfind("ok running clients 0 frames ", 0), 0u);
  EXPECT_EQ(lines[2], "ok");
  EXPECT_EQ(lines[3], "error timeout after 50 ms");
  EXPECT_EQ(lines[4], "ok running");
  // The overlong line is answered with an error, and the line after it is still read normally.
  EXPECT_EQ(lines[5], "error line too long");
  EXPECT_EQ(lines[6], "ok running");
}

// The aircraft adds its event 50 to notification group 4, and the panel maps the same custom name
// under its own id 306. So the panel's transmit reaches the aircraft as group 4, event 50, data 1.
TEST_F(ServerTest, EventsInANotificationGroupReachOtherClients) {
  RawClient panel(sim_.SimConnectPort());
  RawClient aircraft(sim_.SimConnectPort());
  ASSERT_TRUE(panel.Open("Panel"));
  ASSERT_TRUE(aircraft.Open("Aircraft"));
  aircraft.Send(wire::MapClientEventToSimEventPacket{50, "QVK-XPNDR.Ident"});
  // The group packet is encoded outside the codec's client packets, so it takes a send id from
  // NextId to keep ids in sequence.
  aircraft.SendBytes(EncodeExtraPacket(AddClientEventToNotificationGroupPacket{4, 50, 0}, aircraft.NextId()));
  panel.Send(wire::MapClientEventToSimEventPacket{306, "QVK-XPNDR.Ident"});
  // Both state round trips make sure each client's setup was handled before the transmit.
  panel.Send(wire::RequestSystemStatePacket{1, "Sim"});
  ASSERT_TRUE(panel.Next<wire::SystemStateMessage>());
  aircraft.Send(wire::RequestSystemStatePacket{1, "Sim"});
  ASSERT_TRUE(aircraft.Next<wire::SystemStateMessage>());  // the group is in place

  panel.Send(wire::TransmitClientEventPacket{0, 306, 1, 1, 0x10});
  EXPECT_EQ(aircraft.Next<wire::EventMessage>(), (wire::EventMessage{4, 50, 1}));
  // wait event matches the event by its name and data value.
  EXPECT_EQ(control_.Final("wait event QVK-XPNDR.Ident 1"), "ok 1 1");
}

}  // namespace
}  // namespace zelsim
