// Entering the program into, and removing it from, the add-on launch lists of
// every installed simulator.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registration/LaunchDocument.h"

class CModuleLog;
namespace platform {
class SimulatorEnvironment;
}  // namespace platform
namespace dialogs {
class Ui;
}  // namespace dialogs

using LaunchDocumentList = std::vector<std::unique_ptr<CLaunchDocument>>;

// One document per installed simulator, in kind order.
LaunchDocumentList BuildLaunchDocumentList(const platform::SimulatorEnvironment& environment, dialogs::Ui& ui);

// Each visits every document, also after a failure, and is true only when the
// operation succeeded on all of them; an empty list is false.
bool LoadAll(LaunchDocumentList& documents);
bool AddAll(LaunchDocumentList& documents, const std::string& name, const std::string& path, bool disabled,
            bool manualLoad);
bool RemoveAll(LaunchDocumentList& documents, const std::string& name);
// Replaces every file, or none when any of them cannot be written.
bool SaveAll(LaunchDocumentList& documents);

// What a registration run works on.
struct RegistrationContext {
  const platform::SimulatorEnvironment& environment;
  std::string programPath;                         // the program to enter, a path of this system
  std::function<void(const std::string&)> report;  // one line per simulator for the user
  CModuleLog& log;
  dialogs::Ui& ui;
};

// Exit statuses of a registration run.
constexpr int kRegistrationDone = 0;
constexpr int kRegistrationFailed = 1;

// Each run reports, and logs, one line per simulator the system knows: not
// found, or found and what became of its list. Failures are shown as message
// boxes and end in kRegistrationFailed, with no launch list changed unless a
// file failed at the very last step. No installed simulator is no failure:
// nothing is changed and the report says so.
int RegisterInLaunchLists(const std::string& appName, const RegistrationContext& context);
int UnregisterFromLaunchLists(const std::string& appName, const RegistrationContext& context);

// The same for this user's simulators and the running program, reporting on
// standard output.
int RegisterInLaunchLists(const std::string& appName, CModuleLog& log, dialogs::Ui& ui);
int UnregisterFromLaunchLists(const std::string& appName, CModuleLog& log, dialogs::Ui& ui);
