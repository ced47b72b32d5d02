// A simulator's add-on launch list (EXE.XML) as registration finds it: read,
// our entry looked for, added and removed, in memory (nothing is saved).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "registration/LaunchDocument.h"
#include "ui/ui.h"

namespace {

// Message boxes go nowhere; the fuzzer's output stays readable.
class SilentUi : public dialogs::Ui {
 public:
  dialogs::MessageResult MessageBox(const std::string&, const std::string&, dialogs::MessageButtons,
                                    dialogs::MessageIcon) override {
    return dialogs::MessageResult::Ok;
  }
  dialogs::DialogResult RunSettingsDialog(dialogs::SettingsValues&) override {
    return dialogs::DialogResult::CannotShow;
  }
  bool FindWindow(const std::string&) override { return false; }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const LaunchListLocation location = [] {
    LaunchListLocation where;
    where.folder = fuzz::ScratchFolder();
    where.fileName = "EXE.XML";
    where.filePath = where.folder + "/EXE.XML";
    where.caption = "Fuzz";
    return where;
  }();
  fuzz::WriteWholeFile(location.filePath, std::string_view(reinterpret_cast<const char*>(data), size));

  SilentUi ui;
  CLaunchDocument document(location, ui);
  if (!document.Load()) return 0;
  for (const std::string name : {"Zelnora Ethernet Radios", "Zelnora \xC3\xA9\xE2\x82\xAC"}) {
    (void)document.FindEntry(name);
    if (document.AddEntry(name, "C:\\Program Files\\Zelnora\\ZelnoraEthernetSimConnect.exe", false, false))
      Check(static_cast<bool>(document.FindEntry(name)));
    (void)document.RemoveEntry(name);
  }
  return 0;
}
