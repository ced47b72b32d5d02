// The single radio's assignment menus, identify pattern and reset.
#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "devices/Device_QVK_737NG_SINGLE.h"
#include "devices/IdentifyPattern.h"
#include "log/ModuleLog.h"
#include "platform/profile.h"

namespace {

using D = CDevice_QVK_737NG_SINGLE;

constexpr const char kBoardSection[] = "Board";
constexpr const char kPrompt[] = "Please choose an assignment for this radio:";

// A menu as SimConnect_Text takes it: title, prompt and items, each ended by
// a zero byte, and one more zero byte at the end.
std::string MenuBlock(const std::string& title, const std::string& prompt, const std::vector<std::string>& items) {
  // MenuBlock("T", "P", {"A", "B"}) gives the ten bytes T, 0, P, 0, A, 0, B, 0, 0, 0. A
  // std::string keeps the embedded zeros, so block.size() in ShowMenu counts every byte, the last
  // zero included.
  std::string block = title + '\0' + prompt + '\0';
  for (const std::string& item : items) block += item + '\0';
  block += '\0';
  return block;
}

// Each block is built once, on first call, and lives for the rest of the program. The item order
// of each menu must match the role lists in RoleForMenuItem, because the simulator answers with
// the index of the chosen item. Any id other than the four named, EVENT_MENU_GENERIC included,
// gets the six-item menu.
const std::string& MenuFor(DWORD menuEventId) {
  static const std::string kGeneric =
      MenuBlock("Radio Configuration Menu",
                "Please choose choose an assignment for this radio:", {"COM1", "COM2", "NAV1", "NAV2", "ADF1", "ADF2"});
  static const std::string kNav = MenuBlock("NAV Radio Configuration Menu", kPrompt, {"NAV1", "NAV2"});
  static const std::string kComm = MenuBlock("COMM Radio Configuration Menu", kPrompt, {"COM1", "COM2"});
  static const std::string kAdf = MenuBlock("ADF Radio Configuration Menu", kPrompt, {"ADF1", "ADF2"});
  static const std::string kReset =
      MenuBlock("QVK-B737NG-SINGLE-E Device Reset Menu", "Are you sure you want to reset all radio assignments?",
                {"Yes - Reset assignments", "No - Leave them as they are"});
  switch (menuEventId) {
    case D::EVENT_MENU_NAV:
      return kNav;
    case D::EVENT_MENU_COMM:
      return kComm;
    case D::EVENT_MENU_ADF:
      return kAdf;
    case D::EVENT_MENU_RESET:
      return kReset;
    default:
      return kGeneric;
  }
}

// SimConnect numbers SELECT_1 to SELECT_10 from 0 upward, so a result at or below SELECT_10 is
// itself the zero-based item index that RoleForMenuItem takes. The displayed, queued, removed,
// replaced and timeout results lie above them.
bool IsSelection(DWORD result) { return result <= SIMCONNECT_TEXT_RESULT_MENU_SELECT_10; }

}  // namespace

// Maps a zero-based menu item to a role, in the same order as that menu's items in MenuFor. The
// reset menu and unknown ids give RADIO_NOT_CONFIGURED, and so does an index past the list, such
// as item 2 of the NAV menu. ChooseRoleOnPanel counts a menu's items by probing indices until it
// gets that value.
int CDevice_QVK_737NG_SINGLE::RoleForMenuItem(DWORD menuEventId, DWORD item) {
  static const std::vector<int> kGeneric{RADIO_COM1, RADIO_COM2, RADIO_NAV1, RADIO_NAV2, RADIO_ADF1, RADIO_ADF2};
  static const std::vector<int> kNav{RADIO_NAV1, RADIO_NAV2};
  static const std::vector<int> kComm{RADIO_COM1, RADIO_COM2};
  static const std::vector<int> kAdf{RADIO_ADF1, RADIO_ADF2};
  const std::vector<int>* roles = nullptr;
  switch (menuEventId) {
    case EVENT_MENU_GENERIC:
      roles = &kGeneric;
      break;
    case EVENT_MENU_NAV:
      roles = &kNav;
      break;
    case EVENT_MENU_COMM:
      roles = &kComm;
      break;
    case EVENT_MENU_ADF:
      roles = &kAdf;
      break;
    default:
      return RADIO_NOT_CONFIGURED;
  }
  return item < roles->size() ? (*roles)[item] : RADIO_NOT_CONFIGURED;
}

// CheckAndConfigureLocked picks its menu from the same board types. ConfigureDevice compares this
// result with the answering menu's id to turn away answers meant for another kind of radio.
DWORD CDevice_QVK_737NG_SINGLE::MenuForBoardType(int boardType) {
  switch (boardType) {
    case 0x5005:
      return EVENT_MENU_NAV;
    case 0x5006:
      return EVENT_MENU_COMM;
    case 0x5007:
      return EVENT_MENU_ADF;
    default:
      return EVENT_MENU_GENERIC;
  }
}

std::string CDevice_QVK_737NG_SINGLE::RoleName(int role) {
  switch (role) {
    case RADIO_COM1:
      return "COM1";
    case RADIO_COM2:
      return "COM2";
    case RADIO_NAV1:
      return "NAV1";
    case RADIO_NAV2:
      return "NAV2";
    case RADIO_ADF1:
      return "ADF1";
    case RADIO_ADF2:
      return "ADF2";
    default:
      return "";
  }
}

// With no simulator or no known profile, menus are taken to show. Only a profile whose showsMenus
// is false moves the choice to the panel alone.
bool CDevice_QVK_737NG_SINGLE::SimulatorShowsMenus() const {
  const auto profile = simulator ? simulator->Profile() : std::nullopt;
  return !profile || profile->showsMenus;
}

// Lets the user pick a role with the panel's own keys while a radio is being asked. Up and down
// step roleChoice round the list that the menu offers and write the role's name into the active
// window; transfer takes the name shown. Only presses (state 1) count, and it returns false for
// inputs it did not use.
bool CDevice_QVK_737NG_SINGLE::ChooseRoleOnPanel(BoardEntry& entry, int inputCode, int state) {
  const char* tag = "CDevice_QVK_737NG_SINGLE::ChooseRoleOnPanel";
  if (state != 1) return false;
  const DWORD menu = MenuForBoardType(entry.boardType);
  if (inputCode == kInputTransfer) {
    if (roleChoice < 0) return false;  // nothing shown to take yet
    const int role = RoleForMenuItem(menu, static_cast<DWORD>(roleChoice));
    Log(LogLevel::kProgress, tag, "%s chosen on the panel in connector %d\n", RoleName(role).c_str(), entry.connector);
    if (SimulatorShowsMenus()) {
      // Its menu goes: the next radio's would wait behind it. The simulator's
      // notice of the removal is not the user's.
      menuRemovedByPanel = menu;
      CallSimulator([this, menu] {
        char removal = '\0';  // a menu of nothing: the simulator takes ours away
        const HRESULT result = simulator->Text(SIMCONNECT_TEXT_TYPE_MENU, 0.0f, menu, 1, &removal);
        if (FAILED(result)) {
          Log(LogLevel::kSimulatorError, "CDevice_QVK_737NG_SINGLE::ChooseRoleOnPanel",
              "Error %.08X taking menu %d off the screen\n", static_cast<unsigned>(result), static_cast<int>(menu));
        }
      });
    }
    FinishConfig(role);
    return true;
  }
  const bool up = inputCode == kInputFractionUp || inputCode == kInputWholeUp;
  const bool down = inputCode == kInputFractionDown || inputCode == kInputWholeDown;
  if (!up && !down) return false;
  // count is the length of this menu's role list: 2 for the NAV, COMM and ADF menus and 6 for the
  // generic one.
  int count = 0;
  while (RoleForMenuItem(menu, static_cast<DWORD>(count)) != RADIO_NOT_CONFIGURED) ++count;
  if (roleChoice < 0) {
    // The first press starts at the top going up and at the bottom going down. For the generic
    // menu, a first down shows item 5, ADF2.
    roleChoice = up ? 0 : count - 1;
  } else {
    // Adding count - 1 steps back by one without a negative remainder. With count 2, down from 0
    // gives (0 + 1) % 2 = 1 and up from 1 gives 0. With 6 items, down from 0 gives 5.
    roleChoice = (roleChoice + (up ? 1 : count - 1)) % count;
  }
  // Joined first: the pattern's last write, blank windows, comes before the name.
  StopIdentify();
  if (entry.board) {
    entry.board.Write7Segment(kActiveDigit, RoleName(RoleForMenuItem(menu, static_cast<DWORD>(roleChoice))));
  }
  return true;
}

bool CDevice_QVK_737NG_SINGLE::IsIdentifying() const { return identify.IsRunning(); }

// Read under the device lock. The value is -1 while no radio is being asked.
int CDevice_QVK_737NG_SINGLE::ConfiguringConnector() const {
  DeviceCall guard(this);
  return configuringConnector;
}

void CDevice_QVK_737NG_SINGLE::ShowMenu(DWORD menuEventId) {
  CallSimulator([this, menuEventId] {
    std::string block = MenuFor(menuEventId);
    const HRESULT result =
        simulator->Text(SIMCONNECT_TEXT_TYPE_MENU, 0.0f, menuEventId, static_cast<DWORD>(block.size()), block.data());
    if (FAILED(result)) {
      Log(LogLevel::kSimulatorError, "CDevice_QVK_737NG_SINGLE::ShowMenu", "Error %.08X showing menu %d\n",
          static_cast<unsigned>(result), static_cast<int>(menuEventId));
    }
  });
}

void CDevice_QVK_737NG_SINGLE::ShowResetMenu() { ShowMenu(EVENT_MENU_RESET); }

void CDevice_QVK_737NG_SINGLE::CheckAndConfigure() {
  // The public entry takes the device lock. FinishConfig and ResetDevices call the Locked form
  // directly, as they already run under it.
  DeviceCall guard(this);
  CheckAndConfigureLocked();
}

// Asks about one radio at a time: the front of unconfiguredConnectors. That entry stays at the
// front until FinishConfig removes it, so after a timeout or removal a later call asks for the
// same radio again.
void CDevice_QVK_737NG_SINGLE::CheckAndConfigureLocked() {
  const char* tag = "CDevice_QVK_737NG_SINGLE::CheckAndConfigure";
  if (unconfiguredConnectors.empty()) return;
  Log(LogLevel::kProgress, tag, "Setting current device number to configure\n");

  // Radios that were assigned or unplugged since they were listed need no menu.
  auto needsMenu = [&](int connector) {
    deviceLock.AssertHeld();  // called right here, under the caller's lock
    auto found = boards.find(connector);
    return found != boards.end() && found->second.radioType == RADIO_NOT_CONFIGURED && found->second.board;
  };
  while (!unconfiguredConnectors.empty() && !needsMenu(unconfiguredConnectors.front())) {
    unconfiguredConnectors.pop_front();
  }
  if (unconfiguredConnectors.empty()) return;

  // operator[] finds the existing entry here, since needsMenu has just seen it in boards.
  const BoardEntry& entry = boards[unconfiguredConnectors.front()];
  configuringConnector = entry.connector;
  // -1 means no name is shown on the panel yet, so ChooseRoleOnPanel's first up or down starts at
  // an end of the list.
  roleChoice = -1;
  Log(LogLevel::kProgress, tag, "Current device port to configure is %d\n", configuringConnector);
  Log(LogLevel::kProgress, tag, "Devices still to configure (%d), displaying menu\n",
      static_cast<int>(unconfiguredConnectors.size()));
  switch (entry.boardType) {
    case 0x5005:
      Log(LogLevel::kProgress, tag, "Using menu for QVK_737NG_SINGLE_NAV\n");
      ShowMenu(EVENT_MENU_NAV);
      break;
    case 0x5006:
      Log(LogLevel::kProgress, tag, "Using menu for QVK_737NG_SINGLE_COMM\n");
      ShowMenu(EVENT_MENU_COMM);
      break;
    case 0x5007:
      Log(LogLevel::kProgress, tag, "Using menu for QVK_737NG_SINGLE_ADF\n");
      ShowMenu(EVENT_MENU_ADF);
      break;
    default:
      Log(LogLevel::kProgress, tag, "Using menu for QVK_737NG_SINGLE\n");
      ShowMenu(EVENT_MENU_GENERIC);
      break;
  }
  // No menu will ever be displayed there: the pattern asks on the panel alone.
  if (!SimulatorShowsMenus()) {
    Log(LogLevel::kProgress, tag, "The simulator shows no menus: the role is chosen on the panel\n");
    StartIdentify();
  }
}

// Handles every result of the assignment menus. A chosen item assigns the role, DISPLAYED starts
// the identify pattern on the radio being asked, and REMOVED or TIMEOUT drop the question.
void CDevice_QVK_737NG_SINGLE::ConfigureDevice(DWORD menuEventId, DWORD result) {
  const char* tag = "CDevice_QVK_737NG_SINGLE::ConfigureDevice";
  if (IsSelection(result)) {
    const int role = RoleForMenuItem(menuEventId, result);
    // A late answer (after a timeout, or twice, or to a menu of another kind
    // of radio than the one asked for now) has no radio to go to.
    const auto asked = boards.find(configuringConnector);
    if (configuringConnector == -1 || asked == boards.end() ||
        MenuForBoardType(asked->second.boardType) != menuEventId) {
      Log(LogLevel::kNoteworthy, tag, "No radio is waiting for an assignment, answer %d ignored\n",
          static_cast<int>(result));
      return;
    }
    if (role == RADIO_NOT_CONFIGURED) {
      // The item is logged counted from 1, so SELECT_3 (index 2) is logged as item 3.
      Log(LogLevel::kNoteworthy, tag, "Menu %d has no item %d\n", static_cast<int>(menuEventId),
          static_cast<int>(result) + 1);
      return;
    }
    FinishConfig(role);
    return;
  }
  switch (result) {
    case SIMCONNECT_TEXT_RESULT_DISPLAYED:
      Log(LogLevel::kProgress, tag, "Text result displayed on screen\n");
      if (configuringConnector != -1) {
        Log(LogLevel::kProgress, tag, "Starting identify on board %d\n", configuringConnector);
        // Started here rather than in ShowMenu, so the pattern runs only once the menu is on
        // screen. StartIdentify keeps a pattern that is already running for the same radio.
        StartIdentify();
      }
      return;
    case SIMCONNECT_TEXT_RESULT_REMOVED:
      // A removal that ChooseRoleOnPanel caused is swallowed once. By then that radio is assigned
      // and the next one may be being asked, and stopping identify here would end its pattern.
      if (menuRemovedByPanel == menuEventId) {
        menuRemovedByPanel = 0;
        return;
      }
      [[fallthrough]];
    case SIMCONNECT_TEXT_RESULT_TIMEOUT:
      Log(LogLevel::kProgress, tag, result == SIMCONNECT_TEXT_RESULT_REMOVED ? "Menu removed.\n" : "Menu timed out.\n");
      // The radio stays unassigned and first in the list, without a menu.
      StopIdentify();
      // With -1 here, a later answer to this menu fails the check in the selection branch and is
      // ignored.
      configuringConnector = -1;
      return;
    default:
      return;  // queued, replaced: the pattern goes on
  }
}

// Needs configuringConnector to be a key of boards, since at() throws otherwise; both callers make
// sure of it. The role is stored in the settings file and in the entry, the pattern stops, the
// board is written with the role's stored frequencies and light, and the next radio is asked.
void CDevice_QVK_737NG_SINGLE::FinishConfig(int role) {
  Log(LogLevel::kProgress, "CDevice_QVK_737NG_SINGLE::FinishConfig", "Config finished for this radio: %d, %d\n",
      configuringConnector, role);
  const int connector = configuringConnector;
  BoardEntry& entry = boards.at(connector);
  WriteBoardSetting(entry.settingKey, role);
  entry.radioType = role;
  // Joined: its blank windows reach the board before the frequencies.
  StopIdentify();
  configuringConnector = -1;
  roleChoice = -1;

  const RadioFrequencies shown = frequencies[role];
  WriteFrequency(role, kActiveDigit, shown.activeKHz, 4);
  WriteFrequency(role, kStandbyDigit, shown.standbyKHz, 0);
  ApplyPanelLight(entry);
  if (IsAdfRole(role) && entry.board) entry.board.Resend();  // the ident switch's position

  // The entry is removed by value, so it leaves the list wherever it stands.
  unconfiguredConnectors.remove(connector);
  CheckAndConfigureLocked();
}

void CDevice_QVK_737NG_SINGLE::ResetDevices(DWORD result) {
  const char* tag = "CDevice_QVK_737NG_SINGLE::ResetDevices";
  // Only item 1, "Yes", gets past this switch to the reset. Item 2 and every display, queue,
  // removal, replacement or timeout result only log.
  switch (result) {
    case SIMCONNECT_TEXT_RESULT_MENU_SELECT_1:
      break;
    case SIMCONNECT_TEXT_RESULT_MENU_SELECT_2:
      Log(LogLevel::kProgress, tag, "Leaving radio config alone.");
      return;
    case SIMCONNECT_TEXT_RESULT_DISPLAYED:
      Log(LogLevel::kProgress, tag, "Reset radio menu displayed.");
      return;
    case SIMCONNECT_TEXT_RESULT_QUEUED:
      Log(LogLevel::kProgress, tag, "Reset radio menu queued.");
      return;
    case SIMCONNECT_TEXT_RESULT_REMOVED:
      Log(LogLevel::kProgress, tag, "Reset radio menu removed.");
      return;
    case SIMCONNECT_TEXT_RESULT_REPLACED:
      Log(LogLevel::kProgress, tag, "Reset radio menu replaced.");
      return;
    case SIMCONNECT_TEXT_RESULT_TIMEOUT:
      Log(LogLevel::kProgress, tag, "Reset radio menu timeout.");
      return;
    default:
      return;
  }

  Log(LogLevel::kProgress, tag, "Resetting radio config\n");
  // Only the single radios' roles go: the section also keeps the multi-COM
  // panels' channels, which the user did not ask to lose.
  const auto isSingleRadioKey = [this](const std::string& key) {
    int settingKey = 0;
    // A key counts only if it parses whole as a positive number: "12x" stops before the key's end
    // and is kept, and "0" is kept too. The remainder by kSettingKeyConnectorFactor must be a
    // board type this device accepts.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), settingKey);
    return error == std::errc() && end == key.data() + key.size() && settingKey > 0 &&
           AcceptsBoardType(settingKey % kSettingKeyConnectorFactor);
  };
  if (platform::RemovePrivateProfileKeys(kBoardSection, isSingleRadioKey, iniFilePath)) {
    Log(LogLevel::kProgress, tag, "Config file cleared\n");
  } else {
    Log(LogLevel::kNoteworthy, tag, "Unable to clear section Board of %s\n", iniFilePath.c_str());
  }
  // A radio being asked for is asked again from the start of the new list.
  StopIdentify();
  configuringConnector = -1;
  unconfiguredConnectors.clear();
  // Every entry is queued, even one whose board is gone; CheckAndConfigureLocked drops those
  // before it shows a menu.
  for (auto& [connector, entry] : boards) {
    Log(LogLevel::kProgress, tag, "Resetting radio in port %d (%d)\n", connector, entry.settingKey);
    entry.radioType = RADIO_NOT_CONFIGURED;
    if (entry.board) {
      Log(LogLevel::kProgress, tag, "Clearing display\n");
      entry.board.Clear();
    }
    Log(LogLevel::kProgress, tag, "Assigning to config list\n");
    unconfiguredConnectors.push_back(connector);
  }
  CheckAndConfigureLocked();
}

void CDevice_QVK_737NG_SINGLE::RemoveBoard(int connector) {
  // The pattern stops only if it runs for this connector. Clearing configuringConnector makes
  // ConfigureDevice ignore a late answer meant for the removed radio.
  DeviceCall guard(this);
  if (connector == identifyConnector) StopIdentify();
  if (connector == configuringConnector) configuringConnector = -1;
  RemoveBoardLocked(connector);
}

// --- identify thread -------------------------------------------------------

void CDevice_QVK_737NG_SINGLE::StartIdentify() {
  // One pattern runs at a time. A running one for the same radio is kept, while one for another
  // radio is stopped and joined first.
  if (identify.IsRunning()) {
    if (identifyConnector == configuringConnector) return;  // "displayed" after "replaced"
    StopIdentify();
  }
  auto found = boards.find(configuringConnector);
  // An unknown connector gives an empty BoardWriter, and the thread then logs and ends at once.
  BoardWriter board = found == boards.end() ? BoardWriter() : found->second.board;
  identifyConnector = configuringConnector;
  // Copies only: the thread never reads the device.
  identify.Start([&thread = identify, board, connector = identifyConnector, threadLog = log, step = kIdentifyStep] {
    threadMoveDisplay(thread, board, connector, threadLog, step);
  });
}

void CDevice_QVK_737NG_SINGLE::StopIdentify() {
  identify.Stop();
  identifyConnector = -1;
}

// The thread body writes the pattern's next frame into the active window each step until WaitStep
// returns false, then blanks the window with 12 spaces. It works only from its arguments.
void CDevice_QVK_737NG_SINGLE::threadMoveDisplay(CIdentifyThread& thread, const BoardWriter& board, int connector,
                                                 CModuleLog* log, std::chrono::milliseconds step) {
  const char* tag = "CDevice_QVK_737NG_SINGLE::threadMoveDisplay";
  if (!board) {
    if (log) log->Write(LogLevel::kSevere, tag, "Invalid pointer to the board, quiting thread");
    return;
  }
  if (log) log->Write(LogLevel::kProgress, tag, "Thread started for board %d", connector);
  CIdentifyPattern pattern;
  // Written directly, not through WriteDisplay: shown whatever the avionics.
  do {
    board.Write7Segment(kActiveDigit, pattern.Next());
  } while (thread.WaitStep(step));
  board.Write7Segment(kActiveDigit, std::string(12, ' '));
  if (log) log->Write(LogLevel::kProgress, tag, "Identify thread completed\n");
}
