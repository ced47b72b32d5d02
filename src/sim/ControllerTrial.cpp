#include "sim/ControllerTrial.h"

#include <optional>
#include <vector>

#include "controller/ZelnoraConnectionTest.h"
#include "sim/ControllerTestWords.h"
#include "text/text.h"

namespace {

// `link` is nullptr when there is no link to answer from.
dialogs::ConnectionTest ControllerTest(CModuleLog& log, const CControllerLink* link, const std::string& liveHost,
                                       int livePort) {
  // The dialog shows it; the log keeps it.
  auto Report = [&log](const std::string& words, const std::string& host, int testPort,
                       const dialogs::ConnectionTestReport& report) {
    log.Write(LogLevel::kProgress, "CSimConnectModule::ConfigureSettings", "Test of %s port %d: %s\n", host.c_str(),
              testPort, words.c_str());
    report(words);
  };
  return [link, Report, liveHost, livePort](const std::string& host, int testPort,
                                            const std::shared_ptr<platform::QuitSignal>& stop,
                                            const dialogs::ConnectionTestReport& report) {
    // A controller serves one client at a time: a trial connection to the one
    // the program uses would take it from the program, so that one is
    // answered from the link itself.
    if (link && testPort == livePort && text::EqualsNoCase(host, liveHost)) {
      if (std::optional<std::vector<ZelnoraAnnouncedBoard>> boards = link->LiveBoards()) {
        Report(DescribeLiveController(*boards), host, testPort, report);
        return;
      }
    }
    CZelnoraConnectionTest test;
    const ZelnoraTestResult result = test.Run(host, testPort, stop);
    if (result.outcome != ZelnoraTestResult::Outcome::kStopped)
      Report(DescribeControllerTest(result, host, testPort), host, testPort, report);
    // The trial connection ends here, after the dialog has its answer.
  };
}

}  // namespace

dialogs::ConnectionTest MakeControllerTest(CModuleLog& log, const CControllerLink& link, const std::string& liveHost,
                                           int livePort) {
  return ControllerTest(log, &link, liveHost, livePort);
}

dialogs::ConnectionTest MakeControllerTest(CModuleLog& log) { return ControllerTest(log, nullptr, {}, 0); }
