// A Ui whose answers are set by the test; it records what it was shown.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace test_support {

class ScriptedUi : public platform::Ui {
 public:
  struct Box {
    std::string text;
    std::string caption;
    platform::MessageButtons buttons;
    platform::MessageIcon icon;
  };

  // Answers and dialog outcome for what comes next.
  platform::MessageResult questionAnswer = platform::MessageResult::No;
  platform::DialogResult dialogResult = platform::DialogResult::Cancel;
  platform::SettingsValues dialogEntry;  // what the "user" enters on Ok
  bool simulatorWindow = false;

  platform::MessageResult MessageBox(const std::string& text, const std::string& caption,
                                     platform::MessageButtons buttons, platform::MessageIcon icon) override {
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back({text, caption, buttons, icon});
    return buttons == platform::MessageButtons::YesNo ? questionAnswer : platform::MessageResult::Ok;
  }
  platform::DialogResult RunSettingsDialog(platform::SettingsValues& values) override {
    std::lock_guard<std::mutex> guard(lock_);
    dialogsShown_.push_back(values);
    if (dialogResult == platform::DialogResult::Ok) values = dialogEntry;
    return dialogResult;
  }
  bool FindWindow(const std::string&) override { return simulatorWindow; }

  std::vector<Box> Boxes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
  }
  // The values each dialog was opened with.
  std::vector<platform::SettingsValues> DialogsShown() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dialogsShown_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Box> boxes_;
  std::vector<platform::SettingsValues> dialogsShown_;
};

}  // namespace test_support
