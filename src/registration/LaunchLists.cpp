/*
 * Runs registration and unregistration across the launch lists of every installed simulator. Each
 * run builds one document per installed simulator, loads them all, edits them all, saves through
 * SaveAll's two steps, and then reports one line per known simulator kind. Each document's
 * Committed flag, not SaveAll's return value, decides what its report line says. That keeps the
 * report right when only some files were replaced.
 */
#include "registration/LaunchLists.h"

#include "log/ModuleLog.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/simulator_environment.h"
#include "ui/ui.h"

namespace {

// Shown when the program's simulator-side path comes back empty or any document refuses the entry.
constexpr char kAddFailedText[] =
    "Unable to add this module to the SimConnect file.  You will need to start the module manually.";

template <typename Operation>
bool ForAll(LaunchDocumentList& documents, Operation operation) {
  if (documents.empty()) return false;
  bool all = true;
  // The operation is called before "&& all", so it still runs on every document after one has
  // failed. Written the other way round, the first failure would skip the rest.
  for (auto& document : documents) all = operation(*document) && all;
  return all;
}

// Writes `line` to the log and for the user.
void Say(const RegistrationContext& context, LogLevel level, const char* tag, const std::string& line) {
  context.log.Write(level, tag, "%s\n", line.c_str());
  context.report(line);
}

// One line per simulator the system knows, in kind order: not found, or
// found and `outcome` of its document.
template <typename Outcome>
void ReportEach(const RegistrationContext& context, const char* tag, const LaunchDocumentList& documents,
                Outcome outcome) {
  // For each kind, a matching document overwrites the "not found" line. Lists from
  // BuildLaunchDocumentList hold at most one document per kind, so at most one matches.
  for (int kind = static_cast<int>(kFirstSimulatorKind); kind <= static_cast<int>(kLastSimulatorKind); ++kind) {
    const std::string name = SimulatorName(static_cast<SimulatorKind>(kind));
    std::string line = name + ": not found";
    for (std::size_t i = 0; i < documents.size(); ++i) {
      if (documents[i]->Location().kind == static_cast<SimulatorKind>(kind))
        line = name + ": found, " + outcome(*documents[i], i);
    }
    Say(context, LogLevel::kProgress, tag, line);
  }
}

std::string Unchanged(const CLaunchDocument& document) {
  const std::string& file = document.Location().filePath;
  // An empty file path means the simulator's data folder was not located.
  return file.empty() ? "its data folder cannot be found" : file + " not changed";
}

void ReportNothingInstalled(const RegistrationContext& context, const char* tag) {
  // An empty list makes every kind report "not found", so this lambda is never called.
  ReportEach(context, tag, LaunchDocumentList(), [](const CLaunchDocument&, std::size_t) { return std::string(); });
  Say(context, LogLevel::kNoteworthy, tag,
      "No simulator is installed in " + context.environment.Description() + ". Nothing was changed.");
}

int Fail(const RegistrationContext& context, const char* tag, const LaunchDocumentList& documents) {
  ReportEach(context, tag, documents, [](const CLaunchDocument& document, std::size_t) { return Unchanged(document); });
  Say(context, LogLevel::kSevere, tag, "No launch list was changed.");
  return kRegistrationFailed;
}

// After SaveAll: the lists put in place say `done`, the others that they were
// not changed. The run failed unless all were put in place.
template <typename Done>
int ReportSaved(const RegistrationContext& context, const char* tag, const LaunchDocumentList& documents, Done done) {
  // If no document was committed, Fail reports every list as unchanged. If some but not all were
  // committed, each list gets its own line and the run still fails.
  bool all = true;
  bool any = false;
  for (const auto& document : documents) {
    all = all && document->Committed();
    any = any || document->Committed();
  }
  if (!any) return Fail(context, tag, documents);
  ReportEach(context, tag, documents, [&](const CLaunchDocument& document, std::size_t i) {
    return document.Committed() ? done(document, i) : Unchanged(document);
  });
  if (all) return kRegistrationDone;
  Say(context, LogLevel::kSevere, tag, "Not every launch list was changed.");
  return kRegistrationFailed;
}

}  // namespace

LaunchDocumentList BuildLaunchDocumentList(const platform::SimulatorEnvironment& environment, dialogs::Ui& ui) {
  LaunchDocumentList documents;
  for (int kind = static_cast<int>(kFirstSimulatorKind); kind <= static_cast<int>(kLastSimulatorKind); ++kind) {
    if (!IsSimulatorInstalled(environment, static_cast<SimulatorKind>(kind))) continue;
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
  // If any PrepareSave fails, every document discards its staged content, including those that
  // prepared successfully, so nothing is committed. Once all are prepared, a failed commit leaves
  // earlier commits in place, and each document's Committed flag records which.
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
  if (!LoadAll(documents)) return Fail(context, kTag, documents);

  const std::string path = context.environment.WindowsPathOf(context.programPath);
  // AddEntry first removes any entry of the same name, so registering again replaces the entry
  // rather than doubling it. Both Disabled and ManualLoad are written as false.
  if (path.empty() || !AddAll(documents, appName, path, false, false)) {
    context.ui.MessageBox(kAddFailedText, appName, dialogs::MessageButtons::Ok, dialogs::MessageIcon::Error);
    return Fail(context, kTag, documents);
  }
  SaveAll(documents);  // each document knows whether it was put in place
  return ReportSaved(context, kTag, documents, [](const CLaunchDocument& document, std::size_t) {
    return "added to " + document.Location().filePath;
  });
}

int UnregisterFromLaunchLists(const std::string& appName, const RegistrationContext& context) {
  constexpr char kTag[] = "UnregisterFromLaunchLists";
  LaunchDocumentList documents = BuildLaunchDocumentList(context.environment, context.ui);
  if (documents.empty()) {
    ReportNothingInstalled(context, kTag);
    return kRegistrationDone;
  }
  if (!LoadAll(documents)) return Fail(context, kTag, documents);

  std::vector<bool> hadEntry;
  // Whether each list held the entry is recorded before removal, because RemoveEntry succeeds
  // either way. Index i of hadEntry matches documents[i] in the report lambda.
  for (const auto& document : documents) hadEntry.push_back(static_cast<bool>(document->FindEntry(appName)));
  if (!RemoveAll(documents, appName)) return Fail(context, kTag, documents);
  SaveAll(documents);
  return ReportSaved(context, kTag, documents, [&](const CLaunchDocument& document, std::size_t i) {
    return (hadEntry[i] ? "removed from " : "no entry in ") + document.Location().filePath;
  });
}

int RegisterInLaunchLists(const std::string& appName, CModuleLog& log, dialogs::Ui& ui) {
  // The environment lives on this stack frame and the context only refers to it. That holds
  // because the whole run finishes before this function returns.
  const platform::SimulatorEnvironment environment;
  return RegisterInLaunchLists(
      appName, RegistrationContext{environment, platform::GetExecutablePath(), platform::WriteConsoleLine, log, ui});
}

int UnregisterFromLaunchLists(const std::string& appName, CModuleLog& log, dialogs::Ui& ui) {
  const platform::SimulatorEnvironment environment;
  return UnregisterFromLaunchLists(
      appName, RegistrationContext{environment, platform::GetExecutablePath(), platform::WriteConsoleLine, log, ui});
}
