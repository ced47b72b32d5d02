#include "registration/LaunchLists.h"

#include "log/ModuleLog.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/simulator_environment.h"
#include "platform/ui.h"

namespace {

constexpr char kAddFailedText[] =
    "Unable to add this module to the SimConnect file.  You will need to start the module manually.";

template <typename Operation>
bool ForAll(LaunchDocumentList& documents, Operation operation) {
  if (documents.empty()) return false;
  bool all = true;
  for (auto& document : documents) all = operation(*document) && all;
  return all;
}

std::string SimulatorOf(const CLaunchDocument& document) { return SimulatorName(document.Location().kind); }

void ReportNothingInstalled(const RegistrationContext& context, const char* tag) {
  const std::string text =
      "No simulator of the Flight Simulator X family is installed in " + context.environment.Description() + ".";
  context.log.Write(LogLevel::kNoteworthy, tag, "%s\n", text.c_str());
  context.report(text + " Nothing was changed.");
}

int Fail(const RegistrationContext& context, const char* tag) {
  context.log.Write(LogLevel::kSevere, tag, "No launch list was changed\n");
  context.report("No launch list was changed.");
  return kRegistrationFailed;
}

}  // namespace

LaunchDocumentList BuildLaunchDocumentList(const platform::SimulatorEnvironment& environment, platform::Ui& ui) {
  LaunchDocumentList documents;
  for (int kind = static_cast<int>(kFirstSimulatorKind); kind <= static_cast<int>(kLastSimulatorKind); ++kind) {
    if (!IsSimulatorInstalled(environment.GetRegistry(), static_cast<SimulatorKind>(kind))) continue;
    documents.push_back(
        std::make_unique<CLaunchDocument>(LocateLaunchList(environment, static_cast<SimulatorKind>(kind)), ui));
  }
  return documents;
}

bool LoadAll(LaunchDocumentList& documents) {
  return ForAll(documents, [](CLaunchDocument& document) { return document.Load(); });
}

bool AddAll(LaunchDocumentList& documents, const std::string& name, const std::string& path, bool disabled,
            bool manualLoad) {
  return ForAll(documents,
                [&](CLaunchDocument& document) { return document.AddEntry(name, path, disabled, manualLoad); });
}

bool RemoveAll(LaunchDocumentList& documents, const std::string& name) {
  return ForAll(documents, [&](CLaunchDocument& document) { return document.RemoveEntry(name); });
}

bool SaveAll(LaunchDocumentList& documents) {
  if (!ForAll(documents, [](CLaunchDocument& document) { return document.PrepareSave(); })) {
    for (auto& document : documents) document->DiscardSave();
    return false;
  }
  return ForAll(documents, [](CLaunchDocument& document) { return document.CommitSave(); });
}

int RegisterInLaunchLists(const std::string& appName, const RegistrationContext& context) {
  constexpr char kTag[] = "RegisterInLaunchLists";
  LaunchDocumentList documents = BuildLaunchDocumentList(context.environment, context.ui);
  if (documents.empty()) {
    ReportNothingInstalled(context, kTag);
    return kRegistrationDone;
  }
  if (!LoadAll(documents)) return Fail(context, kTag);

  const std::string path = context.environment.WindowsPathOf(context.programPath);
  if (path.empty() || !AddAll(documents, appName, path, false, false)) {
    context.ui.MessageBox(kAddFailedText, appName, platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return Fail(context, kTag);
  }
  if (!SaveAll(documents)) return Fail(context, kTag);
  for (const auto& document : documents) {
    const std::string& file = document->Location().filePath;
    context.log.Write(LogLevel::kProgress, kTag, "Added %s to %s\n", appName.c_str(), file.c_str());
    context.report(SimulatorOf(*document) + ": added to " + file);
  }
  return kRegistrationDone;
}

int UnregisterFromLaunchLists(const std::string& appName, const RegistrationContext& context) {
  constexpr char kTag[] = "UnregisterFromLaunchLists";
  LaunchDocumentList documents = BuildLaunchDocumentList(context.environment, context.ui);
  if (documents.empty()) {
    ReportNothingInstalled(context, kTag);
    return kRegistrationDone;
  }
  if (!LoadAll(documents)) return Fail(context, kTag);

  std::vector<bool> hadEntry;
  for (const auto& document : documents) hadEntry.push_back(static_cast<bool>(document->FindEntry(appName)));
  if (!RemoveAll(documents, appName) || !SaveAll(documents)) return Fail(context, kTag);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string& file = documents[i]->Location().filePath;
    context.log.Write(LogLevel::kProgress, kTag, "%s %s in %s\n", hadEntry[i] ? "Removed" : "No entry of",
                      appName.c_str(), file.c_str());
    context.report(SimulatorOf(*documents[i]) + (hadEntry[i] ? ": removed from " : ": had no entry in ") + file);
  }
  return kRegistrationDone;
}

int RegisterInLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui& ui) {
  const platform::SimulatorEnvironment environment;
  return RegisterInLaunchLists(
      appName, RegistrationContext{environment, platform::GetExecutablePath(), platform::WriteConsoleLine, log, ui});
}

int UnregisterFromLaunchLists(const std::string& appName, CModuleLog& log, platform::Ui& ui) {
  const platform::SimulatorEnvironment environment;
  return UnregisterFromLaunchLists(
      appName, RegistrationContext{environment, platform::GetExecutablePath(), platform::WriteConsoleLine, log, ui});
}
