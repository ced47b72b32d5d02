// A Ui whose answers are set by the test; it records what it was shown.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace test_support {

class ScriptedUi : public dialogs::Ui {
 public:
  struct Box {
    std::string text;
    std::string caption;
    dialogs::MessageButtons buttons;
    dialogs::MessageIcon icon;
  };

  // Answers and dialog outcome for what comes next.
  dialogs::MessageResult questionAnswer = dialogs::MessageResult::No;
  dialogs::DialogResult dialogResult = dialogs::DialogResult::Cancel;
  dialogs::SettingsValues dialogEntry;  // what the "user" enters on Ok
  bool simulatorWindow = false;

  dialogs::MessageResult MessageBox(const std::string& text, const std::string& caption,
                                    dialogs::MessageButtons buttons, dialogs::MessageIcon icon) override {
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back({text, caption, buttons, icon});
    return buttons == dialogs::MessageButtons::YesNo ? questionAnswer : dialogs::MessageResult::Ok;
  }
  dialogs::DialogResult RunSettingsDialog(dialogs::SettingsValues& values) override {
    std::lock_guard<std::mutex> guard(lock_);
    dialogsShown_.push_back(values);
    if (dialogResult == dialogs::DialogResult::Ok) values = dialogEntry;
    return dialogResult;
  }
  bool FindWindow(const std::string&) override { return simulatorWindow; }

  std::vector<Box> Boxes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
  }
  // The values each dialog was opened with.
  std::vector<dialogs::SettingsValues> DialogsShown() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dialogsShown_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Box> boxes_;
  std::vector<dialogs::SettingsValues> dialogsShown_;
};

}  // namespace test_support
