// Our SimConnect client library against the stand-in over loopback: what the
// program relies on, from open to quit.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "sim_harness.h"
#include "simconnect/client_config.h"
#include "simconnect/simconnect.h"

namespace zelsim {
namespace {

using namespace testing;
namespace wire = simconnect::wire;

// Dispatch callback for Pump: decodes the raw bytes of one received message back into a
// wire::ServerMessage and appends it to the deque passed as context. A message that does not
// decode is dropped without notice. The context must be a std::deque<wire::ServerMessage>*, which
// is what Pump passes.
void Collect(SIMCONNECT_RECV* data, DWORD size, void* context) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (auto message = wire::DecodeMessage(wire::ByteView(bytes, size))) {
    static_cast<std::deque<wire::ServerMessage>*>(context)->push_back(std::move(*message));
  }
}

// One connection through the library, as the program holds it.
class LibraryClient {
 public:
  // Open runs in the constructor, and its result is kept rather than asserted so each test decides
  // how to treat a failure. The name is the application name carried by Open; OpenIsAnswered finds
  // it again in the server's client list.
  explicit LibraryClient(const char* name = "Zelnora Ethernet Radios") {
    result_ = SimConnect_Open(&handle_, name, nullptr, 0, nullptr, 0);
  }
  // Close runs only when Open filled in a handle, since handle_ starts null.
  ~LibraryClient() {
    if (handle_) SimConnect_Close(handle_);
  }
  HANDLE Handle() const { return handle_; }
  HRESULT OpenResult() const { return result_; }

  // Reads the packet id of the latest call made on this handle, so a test takes it straight after
  // the call it expects to fail and compares it with the exception's sendId. It stays 0 if the
  // library does not write it.
  DWORD LastSentId() const {
    DWORD id = 0;
    SimConnect_GetLastSentPacketID(handle_, &id);
    return id;
  }

  // The next message of kind T that `accept` takes; the ones before it are
  // kept in `skipped`. The library's dispatch never waits, so this dispatches
  // in a loop with a short pause, as the program's own loop does.
  template <typename T, typename Accept>
  std::optional<T> WaitFor(Accept accept, std::chrono::milliseconds timeout = 5s) {
    // The deadline is fixed once, so the timeout bounds the whole wait, including the time spent
    // skipping unwanted messages.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Messages already collected are examined before any new dispatch. Each one that is not
      // taken moves to skipped in arrival order and is never put back, so a later WaitFor cannot
      // return it.
      while (!inbox_.empty()) {
        wire::ServerMessage message = std::move(inbox_.front());
        inbox_.pop_front();
        // get_if yields null for any other alternative, so accept only ever sees messages of kind
        // T.
        if (auto* m = std::get_if<T>(&message); m && accept(*m)) return *m;
        skipped.push_back(std::move(message));
      }
      // This is checked only after the inbox is drained, so messages delivered before a broken
      // link are still returned before the wait gives up.
      if (std::chrono::steady_clock::now() >= deadline || linkBroken_) return std::nullopt;
      Pump();
    }
  }
  template <typename T>
  std::optional<T> WaitFor(std::chrono::milliseconds timeout = 5s) {
    // Takes the first message of kind T, whatever its content.
    return WaitFor<T>([](const T&) { return true; }, timeout);
  }

  // True once dispatch reports the broken link (after delivering what came before).
  bool WaitLinkBroken(std::chrono::milliseconds timeout = 5s) {
    // Pumps until the broken-link flag is set or the deadline passes. It does not drain the inbox,
    // so messages collected meanwhile stay there for a later WaitFor.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!linkBroken_ && std::chrono::steady_clock::now() < deadline) Pump();
    return linkBroken_;
  }

  // Public so tests can check what went by unclaimed. It accumulates over the client's whole life,
  // across every WaitFor.
  std::vector<wire::ServerMessage> skipped;

 private:
  // One non-waiting dispatch pass, in which Collect fills inbox_. The 2 ms sleep happens only when
  // nothing arrived, which avoids a busy spin while messages are not flowing.
  void Pump() {
    const HRESULT result = SimConnect_CallDispatch(handle_, Collect, &inbox_);
    if (result == SIMCONNECT_E_LINK_BROKEN) {
      linkBroken_ = true;
    } else if (inbox_.empty()) {
      std::this_thread::sleep_for(2ms);
    }
  }

  // Filled in by SimConnect_Open and stays null if Open fails.
  HANDLE handle_ = nullptr;
  // E_FAIL until the constructor stores the real result of Open.
  HRESULT result_ = E_FAIL;
  // Messages decoded by Collect that WaitFor has not examined yet.
  std::deque<wire::ServerMessage> inbox_;
  // Sticky: once set, it is never cleared, and every later WaitFor returns as soon as its inbox is
  // empty.
  bool linkBroken_ = false;
};

// One item of a tagged FLOAT32 data message: a 4-byte datum id followed by a 4-byte float, 8 bytes
// in all.
struct Tagged {
  DWORD datum;
  float value;
  bool operator==(const Tagged&) const = default;
};

// Reads item i at byte offset 8*i and stops early when the data runs out before defineCount items.
// For example, defineCount 2 with 16 bytes gives two items, but with 12 bytes it gives one. The
// result is meaningful only when every datum in the definition is FLOAT32 and tagged.
std::vector<Tagged> TaggedFloats(const wire::SimObjectDataMessage& m) {
  std::vector<Tagged> items;
  for (std::size_t i = 0; i < m.defineCount && 8 * i + 8 <= m.data.size(); ++i) {
    Tagged item{};
    std::memcpy(&item.datum, m.data.data() + 8 * i, 4);
    std::memcpy(&item.value, m.data.data() + 8 * i + 4, 4);
    items.push_back(item);
  }
  return items;
}

// Predicate for WaitFor that takes only the data messages answering one request id.
auto ForRequest(DWORD request) {
  return [request](const wire::SimObjectDataMessage& m) { return m.requestId == request; };
}

// The library's Open finds the stand-in playing `persona` through the
// SimConnect port it publishes.
class SimulatorClientFixture : public ::testing::Test {
 protected:
  // sim_ is declared before control_, so it is built first; control_'s initializer relies on that
  // order to read sim_.ControlPort().
  explicit SimulatorClientFixture(const std::string& persona = "fsx") : sim_(persona) {}
  // Open looks up the SimConnect port through these config sources. The lookup answers only
  // "SimConnect_Port_IPv4", with the running simulator's port, and returns nullopt for every other
  // name. SetUp runs before the test body, so the sources are in place before any LibraryClient
  // opens.
  void SetUp() override {
    const std::uint16_t port = sim_.SimConnectPort();
    simconnect::SetOpenConfigSources(
        simconnect::ConfigSources{{}, [port](const std::string& name) -> std::optional<std::string> {
                                    if (name == "SimConnect_Port_IPv4") return std::to_string(port);
                                    return std::nullopt;
                                  }});
  }
  // Clears the override so a later test never inherits this simulator's port.
  void TearDown() override { simconnect::SetOpenConfigSources(std::nullopt); }

  RunningSimulator sim_;
  ControlClient control_{sim_.ControlPort()};
};

// The default persona, "fsx".
class ClientEndToEnd : public SimulatorClientFixture {};

// Open returns S_OK at once, and the server then answers with an OpenMessage carrying the
// simulator's name. "wait clients 1" blocks until one client is registered. The rfind(..., 0) == 0
// form checks that the first listing line begins with client 1 and the quoted name.
TEST_F(ClientEndToEnd, OpenIsAnswered) {
  LibraryClient client;
  ASSERT_EQ(client.OpenResult(), S_OK);
  const auto open = client.WaitFor<wire::OpenMessage>();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->appName, kSimulatorName);
  EXPECT_EQ(control_.Final("wait clients 1"), "ok 1");
  EXPECT_EQ(control_.Command("clients")[0].rfind("client 1 \"Zelnora Ethernet Radios\" ", 0), 0u);
}

// Definition 201 holds COM1 active and standby as FLOAT32 kHz under datum ids 201 and 202,
// requested every visual frame with CHANGED and TAGGED.
TEST_F(ClientEndToEnd, ATaggedChangedRequestReportsChangesAndNothingElse) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  SimConnect_AddToDataDefinition(h, 201, "COM ACTIVE FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32, 0.0f, 201);
  SimConnect_AddToDataDefinition(h, 201, "COM STANDBY FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32, 0.0f, 202);
  SimConnect_RequestDataOnSimObject(h, 201, 201, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
                                    SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED);
  // A request without CHANGED answers every frame: it marks the frames.
  SimConnect_AddToDataDefinition(h, 9, "LIGHT PANEL", "BOOL", SIMCONNECT_DATATYPE_INT32);
  // Request 209 has no CHANGED flag, so it sends once per frame. Waiting for three of its messages
  // therefore waits out three frames.
  SimConnect_RequestDataOnSimObject(h, 209, 9, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME);

  const auto first = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(201));
  ASSERT_TRUE(first.has_value());
  // 3 is CHANGED (1) | TAGGED (2), echoed back in the message.
  EXPECT_EQ(first->flags, 3u);
  // A CHANGED request's first send holds every datum: 118000 kHz active and 118025 kHz standby.
  EXPECT_EQ(TaggedFloats(*first), (std::vector<Tagged>{{201, 118000.0f}, {202, 118025.0f}}));

  // Three whole frames without a change bring nothing for request 201.
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(client.WaitFor<wire::SimObjectDataMessage>(ForRequest(209)));
  // Any request 201 message sent during those frames would have been moved into skipped by the
  // waits for request 209.
  for (const auto& message : client.skipped) {
    const auto* data = std::get_if<wire::SimObjectDataMessage>(&message);
    EXPECT_FALSE(data && data->requestId == 201) << "an unchanged value was sent again";
  }

  // The control channel takes the value in MHz and echoes it. The tagged change then carries only
  // datum 202, converted to kHz: 121.5 MHz becomes 121500.
  EXPECT_EQ(control_.Final("set COM STANDBY FREQUENCY:1 121.5 MHz"), "ok 121.5");
  const auto changed = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(201));
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(TaggedFloats(*changed), (std::vector<Tagged>{{202, 121500.0f}}));
}

TEST_F(ClientEndToEnd, AMappedEventChangesTheModelAndTheRequestReportsIt) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  SimConnect_AddToDataDefinition(h, 401, "COM ACTIVE FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32, 0.0f, 401);
  SimConnect_AddToDataDefinition(h, 401, "COM STANDBY FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32, 0.0f, 402);
  SimConnect_RequestDataOnSimObject(h, 401, 401, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
                                    SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED);
  // The events are only mapped here. Nothing changes until they are transmitted.
  SimConnect_MapClientEventToSimEvent(h, 405, "COM_RADIO_WHOLE_INC");
  SimConnect_MapClientEventToSimEvent(h, 406, "COM_STBY_RADIO_SWAP");
  // Consumes the initial full send, so later messages reflect only the events.
  ASSERT_TRUE(client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401)));

  // Sent to object 0 with the group id read as a priority. WHOLE_INC raises the standby by 1 MHz,
  // from 118025 to 119025 kHz. Active is unchanged, so only datum 402 is reported.
  ASSERT_EQ(SimConnect_TransmitClientEvent(h, 0, 405, 0, SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                           SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY),
            S_OK);
  auto data = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(TaggedFloats(*data), (std::vector<Tagged>{{402, 119025.0f}}));

  // The swap exchanges both values (active 119025, standby 118000), so both datums change and both
  // are reported.
  SimConnect_TransmitClientEvent(h, 0, 406, 0, SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                 SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY);
  data = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(TaggedFloats(*data), (std::vector<Tagged>{{401, 119025.0f}, {402, 118000.0f}}));

  // The event log lists each applied event in the order sent, then "ok" with the count.
  EXPECT_EQ(control_.Command("events"),
            (std::vector<std::string>{"event 1 1 COM_RADIO_WHOLE_INC 0 applied 0x00000000",
                                      "event 2 1 COM_STBY_RADIO_SWAP 0 applied 0x00000000", "ok 2"}));
}

// The second map of id 302 is refused. Its packet id is captured right after it is sent. A further
// call follows so that the expected sendId is no longer the latest packet, which shows the
// exception names the failing packet and not simply the last one sent.
TEST_F(ClientEndToEnd, MappingAnEventIdAgainRaisesException9WithThePacketId) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  SimConnect_MapClientEventToSimEvent(h, 302, "XPNDR_SET");
  SimConnect_MapClientEventToSimEvent(h, 302, "XPNDR_SET");
  const DWORD second = client.LastSentId();
  SimConnect_MapClientEventToSimEvent(h, 303, "QVK-XPNDR.Mode");
  const auto exception = client.WaitFor<wire::ExceptionMessage>();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(*exception, (wire::ExceptionMessage{SIMCONNECT_EXCEPTION_EVENT_ID_DUPLICATE, second, 1}));
}

TEST_F(ClientEndToEnd, AMenuTextIsAnsweredThroughTheControlChannel) {
  LibraryClient client;
  // Title, prompt, then six items, each ended by a NUL; sizeof also counts the literal's closing
  // NUL.
  static const char block[] =
      "Radio Configuration Menu\0Please choose choose an assignment for this radio:\0"
      "COM1\0COM2\0NAV1\0NAV2\0ADF1\0ADF2\0";
  // Pins the byte count that is passed as the block's size.
  static_assert(sizeof block == 107);
  // The API parameter is a non-const char*, hence the cast.
  SimConnect_Text(client.Handle(), SIMCONNECT_TEXT_TYPE_MENU, 0.0f, 201, sizeof block, const_cast<char*>(block));
  // 201 is the event id given to SimConnect_Text, and the menu's results arrive under it.
  const auto isMenuEvent = [](const wire::EventMessage& e) { return e.eventId == 201; };
  // The first result reports only that the menu was displayed.
  EXPECT_EQ(client.WaitFor<wire::EventMessage>(isMenuEvent),
            (wire::EventMessage{SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP, 201, SIMCONNECT_TEXT_RESULT_DISPLAYED}));

  EXPECT_EQ(control_.Final("wait menu"), "ok 1 201 \"Radio Configuration Menu\"");
  const auto menus = control_.Command("menus");
  ASSERT_EQ(menus.size(), 8u);
  EXPECT_EQ(menus[5], "item 5 \"ADF1\"");
  // Answering item 5 reaches the client as the MENU_SELECT_5 result under the same event id.
  EXPECT_EQ(control_.Final("answer 5"), "ok");
  EXPECT_EQ(client.WaitFor<wire::EventMessage>(isMenuEvent),
            (wire::EventMessage{SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP, 201, SIMCONNECT_TEXT_RESULT_MENU_SELECT_5}));
}

TEST_F(ClientEndToEnd, TheAddonMenuAndTheSimulationStateReachTheClient) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  // The top item has id 1. The sub-items' ids (2, 5, 3) are what a selection reports back.
  SimConnect_MenuAddItem(h, "Zelnora Ethernet Radios", 1, 0);
  SimConnect_MenuAddSubItem(h, 1, "Reload controller", 2, 0);
  SimConnect_MenuAddSubItem(h, 1, "Configuration...", 5, 0);
  SimConnect_MenuAddSubItem(h, 1, "About...", 3, 0);
  SimConnect_SubscribeToSystemEvent(h, 7, "SimStart");
  SimConnect_SubscribeToSystemEvent(h, 8, "SimStop");
  // Request id 1 comes back in the answer; while the simulation runs, the integer is 1.
  SimConnect_RequestSystemState(h, 1, "Sim");
  const auto state = client.WaitFor<wire::SystemStateMessage>();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->requestId, 1u);
  EXPECT_EQ(state->integer, 1u);

  // Selecting "About..." sends an event whose id is that sub-item's id, 3.
  EXPECT_EQ(control_.Final("select \"About...\""), "ok 1 3");
  EXPECT_EQ(client.WaitFor<wire::EventMessage>(), (wire::EventMessage{SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP, 3, 0}));
  // Stopping and starting raise the events subscribed under ids 8 (SimStop) and 7 (SimStart).
  EXPECT_EQ(control_.Final("sim stop"), "ok stopped");
  EXPECT_EQ(client.WaitFor<wire::EventMessage>(), (wire::EventMessage{SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP, 8, 0}));
  EXPECT_EQ(control_.Final("sim start"), "ok running");
  EXPECT_EQ(client.WaitFor<wire::EventMessage>(), (wire::EventMessage{SIMCONNECT_RECV_EVENT_UNKNOWN_GROUP, 7, 0}));
}

// A quit sends a QuitMessage before the link breaks. A drop breaks the link with no message, after
// which calls on the handle return E_FAIL. The two clients are opened one after the other, so each
// control command acts on one client.
TEST_F(ClientEndToEnd, TheQuitMessageAndADroppedLinkReachTheClient) {
  LibraryClient quitting("Quitting");
  ASSERT_TRUE(quitting.WaitFor<wire::OpenMessage>());
  EXPECT_EQ(control_.Final("quit"), "ok 1");
  EXPECT_TRUE(quitting.WaitFor<wire::QuitMessage>().has_value());
  EXPECT_TRUE(quitting.WaitLinkBroken());

  LibraryClient dropped("Dropped");
  ASSERT_TRUE(dropped.WaitFor<wire::OpenMessage>());
  EXPECT_EQ(control_.Final("drop"), "ok 1");
  EXPECT_TRUE(dropped.WaitLinkBroken());
  EXPECT_EQ(SimConnect_RequestSystemState(dropped.Handle(), 1, "Sim"), E_FAIL);
}

// Everything the program registers and removes, in its order: the stand-in
// must take all of it without an exception.
TEST_F(ClientEndToEnd, TheProgramsRegistrationsAreAllAccepted) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  // Aliases that keep the long registration lines short.
  const auto float32 = SIMCONNECT_DATATYPE_FLOAT32;
  const auto changedTagged = SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;

  SimConnect_MenuAddItem(h, "Zelnora Ethernet Radios", 1, 0);
  SimConnect_MenuAddSubItem(h, 1, "Reload controller", 2, 0);
  SimConnect_MenuAddSubItem(h, 1, "Configuration...", 5, 0);
  SimConnect_MenuAddSubItem(h, 1, "About...", 3, 0);
  SimConnect_SubscribeToSystemEvent(h, 7, "SimStart");
  SimConnect_SubscribeToSystemEvent(h, 8, "SimStop");
  SimConnect_RequestSystemState(h, 1, "Sim");
  SimConnect_AddToDataDefinition(h, 1, "LIGHT PANEL", "BOOL", SIMCONNECT_DATATYPE_INT32, 0.0f, 1);
  SimConnect_AddToDataDefinition(h, 1, "AVIONICS MASTER SWITCH", "BOOL", SIMCONNECT_DATATYPE_INT32, 0.0f, 2);
  // Request id 2 on definition 1, object 0, with changes tagged.
  SimConnect_RequestDataOnSimObject(h, 2, 1, 0, SIMCONNECT_PERIOD_VISUAL_FRAME, changedTagged);

  // Single radios.
  SimConnect_MenuAddSubItem(h, 1, "Reset SINGLE Radio Assignments", 206, 0);
  const char* singles[] = {"COM ACTIVE FREQUENCY:1",  "COM STANDBY FREQUENCY:1", "COM ACTIVE FREQUENCY:2",
                           "COM STANDBY FREQUENCY:2", "NAV ACTIVE FREQUENCY:1",  "NAV STANDBY FREQUENCY:1",
                           "NAV ACTIVE FREQUENCY:2",  "NAV STANDBY FREQUENCY:2", "ADF ACTIVE FREQUENCY:1",
                           "ADF STANDBY FREQUENCY:1"};
  // The ten frequencies get datum ids 201 to 210 in list order.
  for (DWORD i = 0; i < 10; ++i) SimConnect_AddToDataDefinition(h, 201, singles[i], "Khz", float32, 0.0f, 201 + i);
  SimConnect_RequestDataOnSimObject(h, 201, 201, 0, SIMCONNECT_PERIOD_VISUAL_FRAME, changedTagged);
  // All ids are distinct, so no duplicate-id exception arises from this list.
  const std::pair<DWORD, const char*> singleEvents[] = {
      {207, "COM_RADIO_FRACT_DEC"},  {208, "COM_RADIO_FRACT_INC"},     {209, "COM_RADIO_WHOLE_DEC"},
      {210, "COM_RADIO_WHOLE_INC"},  {211, "COM_STBY_RADIO_SWAP"},     {212, "COM2_RADIO_FRACT_DEC"},
      {213, "COM2_RADIO_FRACT_INC"}, {214, "COM2_RADIO_WHOLE_DEC"},    {215, "COM2_RADIO_WHOLE_INC"},
      {216, "COM2_RADIO_SWAP"},      {217, "NAV1_RADIO_FRACT_DEC"},    {218, "NAV1_RADIO_FRACT_INC"},
      {219, "NAV1_RADIO_WHOLE_DEC"}, {220, "NAV1_RADIO_WHOLE_INC"},    {221, "NAV1_RADIO_SWAP"},
      {223, "NAV2_RADIO_FRACT_DEC"}, {224, "NAV2_RADIO_FRACT_INC"},    {225, "NAV2_RADIO_WHOLE_DEC"},
      {226, "NAV2_RADIO_WHOLE_INC"}, {227, "NAV2_RADIO_SWAP"},         {229, "ADF_COMPLETE_SET"},
      {233, "ADF2_COMPLETE_SET"},    {231, "RADIO_ADF_IDENT_DISABLE"}, {232, "RADIO_ADF_IDENT_ENABLE"}};
  for (const auto& [id, name] : singleEvents) SimConnect_MapClientEventToSimEvent(h, id, name);

  // Transponder.
  SimConnect_AddToDataDefinition(h, 301, "TRANSPONDER AVAILABLE", "BOOL", SIMCONNECT_DATATYPE_INT32, 0.0f, 302);
  SimConnect_AddToDataDefinition(h, 301, "TRANSPONDER CODE:1", "BCO16", float32, 0.0f, 301);
  SimConnect_RequestDataOnSimObject(h, 301, 301, 0, SIMCONNECT_PERIOD_VISUAL_FRAME, changedTagged);
  // Ids 302 to 306 do not collide with the single-radio event ids.
  const std::pair<DWORD, const char*> transponderEvents[] = {{302, "XPNDR_SET"},
                                                             {303, "QVK-XPNDR.Mode"},
                                                             {304, "QVK-XPNDR.Position"},
                                                             {305, "QVK-XPNDR.Status"},
                                                             {306, "QVK-XPNDR.Ident"}};
  for (const auto& [id, name] : transponderEvents) SimConnect_MapClientEventToSimEvent(h, id, name);

  // Multi-COM panel.
  const char* multi[] = {"COM ACTIVE FREQUENCY:1", "COM STANDBY FREQUENCY:1", "COM ACTIVE FREQUENCY:2",
                         "COM STANDBY FREQUENCY:2"};
  // Datum ids 401 to 404.
  for (DWORD i = 0; i < 4; ++i) SimConnect_AddToDataDefinition(h, 401, multi[i], "Khz", float32, 0.0f, 401 + i);
  SimConnect_RequestDataOnSimObject(h, 401, 401, 0, SIMCONNECT_PERIOD_VISUAL_FRAME, changedTagged);
  const char* multiEvents[] = {"COM_RADIO_FRACT_DEC",  "COM_RADIO_FRACT_INC",  "COM_RADIO_WHOLE_DEC",
                               "COM_RADIO_WHOLE_INC",  "COM_STBY_RADIO_SWAP",  "COM2_RADIO_FRACT_DEC",
                               "COM2_RADIO_FRACT_INC", "COM2_RADIO_WHOLE_DEC", "COM2_RADIO_WHOLE_INC",
                               "COM2_RADIO_SWAP"};
  // Event ids 402 to 411, distinct from every id mapped above.
  for (DWORD i = 0; i < 10; ++i) SimConnect_MapClientEventToSimEvent(h, 402 + i, multiEvents[i]);

  // Teardown: the devices, then the module.
  SimConnect_MenuDeleteSubItem(h, 1, 206);
  for (DWORD id : {201u, 301u, 401u}) {
    SimConnect_RequestDataOnSimObject(h, id, id, 0, SIMCONNECT_PERIOD_NEVER, changedTagged);
    SimConnect_ClearDataDefinition(h, id);
  }
  // Then the module's own request, its subscriptions, its definition and its menu, with the top
  // item removed last.
  SimConnect_RequestDataOnSimObject(h, 2, 1, 0, SIMCONNECT_PERIOD_NEVER, changedTagged);
  SimConnect_UnsubscribeFromSystemEvent(h, 8);
  SimConnect_UnsubscribeFromSystemEvent(h, 7);
  SimConnect_ClearDataDefinition(h, 1);
  SimConnect_MenuDeleteSubItem(h, 1, 3);
  SimConnect_MenuDeleteSubItem(h, 1, 5);
  SimConnect_MenuDeleteSubItem(h, 1, 2);
  SimConnect_MenuDeleteItem(h, 1);

  // A failing call last: its exception must be the first to arrive.
  SimConnect_ClearDataDefinition(h, 1);
  const DWORD sentinel = client.LastSentId();
  const auto exception = client.WaitFor<wire::ExceptionMessage>();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->sendId, sentinel);
}

// What only the newer simulators' aircraft has, set and tuned through the
// library the way the devices do it there.
class NewerAircraftEndToEnd : public SimulatorClientFixture {
 protected:
  // Runs the simulator as "msfs2020", whose aircraft has the variables tested here.
  NewerAircraftEndToEnd() : SimulatorClientFixture("msfs2020") {}
};

TEST_F(NewerAircraftEndToEnd, SetDataSetsTheTransponderStateAndABadSizeIsRefused) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  // A 4-byte INT32 datum in definition 302.
  SimConnect_AddToDataDefinition(h, 302, "TRANSPONDER STATE:1", "Enum", SIMCONNECT_DATATYPE_INT32, 0.0f, 303);
  std::int32_t altitude = 4;
  // The 4-byte value matches the definition's size and is accepted. "wait var" then confirms the
  // model holds 4.
  ASSERT_EQ(SimConnect_SetDataOnSimObject(h, 302, SIMCONNECT_OBJECT_ID_USER, 0, 0, sizeof altitude, &altitude), S_OK);
  EXPECT_EQ(control_.Final("wait var \"TRANSPONDER STATE:1\" 4"), "ok 4");

  std::int64_t tooWide = 3;
  // An 8-byte value for a 4-byte definition is refused with INVALID_DATA_SIZE, naming this packet.
  SimConnect_SetDataOnSimObject(h, 302, SIMCONNECT_OBJECT_ID_USER, 0, 0, sizeof tooWide, &tooWide);
  const DWORD badSet = client.LastSentId();
  const auto exception = client.WaitFor<wire::ExceptionMessage>();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->exception, static_cast<DWORD>(SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE));
  EXPECT_EQ(exception->sendId, badSet);
  // The refused set leaves the variable at 4.
  EXPECT_EQ(control_.Final("get \"TRANSPONDER STATE:1\""), "ok 4");
}

TEST_F(NewerAircraftEndToEnd, TheHzSetEventTunesAChannelOfTheSpacingMode) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  // Standby is FLOAT32 (datum 402) and the spacing mode is INT32 (datum 405), so the messages are
  // not all floats.
  SimConnect_AddToDataDefinition(h, 401, "COM STANDBY FREQUENCY:1", "Khz", SIMCONNECT_DATATYPE_FLOAT32, 0.0f, 402);
  SimConnect_AddToDataDefinition(h, 401, "COM SPACING MODE:1", "Enum", SIMCONNECT_DATATYPE_INT32, 0.0f, 405);
  SimConnect_RequestDataOnSimObject(h, 401, 401, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
                                    SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED);
  SimConnect_MapClientEventToSimEvent(h, 412, "COM_STBY_RADIO_SET_HZ");
  ASSERT_TRUE(client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401)));

  // Only the spacing mode changes, so the message carries one tagged INT32: an 8-byte payload with
  // the value at offset 4. TaggedFloats does not apply to it.
  ASSERT_EQ(control_.Final("set \"COM SPACING MODE:1\" 1"), "ok 1");
  const auto mode = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401));
  ASSERT_TRUE(mode.has_value());
  ASSERT_EQ(mode->data.size(), 8u);
  std::int32_t spacing = 0;
  std::memcpy(&spacing, mode->data.data() + 4, 4);
  EXPECT_EQ(spacing, 1);

  // The event's data is in Hz: 118'005'000 Hz becomes 118005 kHz on the standby, reported alone.
  SimConnect_TransmitClientEvent(h, 0, 412, 118'005'000, SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                 SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY);
  const auto tuned = client.WaitFor<wire::SimObjectDataMessage>(ForRequest(401));
  ASSERT_TRUE(tuned.has_value());
  EXPECT_EQ(TaggedFloats(*tuned), (std::vector<Tagged>{{402, 118005.0f}}));
}

// Under the default "fsx" persona, both the variable name and the event name are unrecognized.
// Each exception is awaited before the next call, so the two cannot be confused.
TEST_F(ClientEndToEnd, TheFsxFamilyHasNoSpacingModeNorTransponderState) {
  LibraryClient client;
  const HANDLE h = client.Handle();
  SimConnect_AddToDataDefinition(h, 302, "TRANSPONDER STATE:1", "Enum", SIMCONNECT_DATATYPE_INT32, 0.0f, 303);
  const auto exception = client.WaitFor<wire::ExceptionMessage>();
  ASSERT_TRUE(exception.has_value());
  EXPECT_EQ(exception->exception, static_cast<DWORD>(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED));
  SimConnect_MapClientEventToSimEvent(h, 412, "COM_STBY_RADIO_SET_HZ");
  const auto second = client.WaitFor<wire::ExceptionMessage>();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->exception, static_cast<DWORD>(SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED));
}

}  // namespace
}  // namespace zelsim
