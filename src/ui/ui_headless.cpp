/*
 * Implements Ui without windows: message boxes are written to standard error, questions are
 * answered No, and the settings dialog reports CannotShow.
 */
#include <cstdio>

#include "ui/ui.h"

namespace dialogs {
namespace {

class HeadlessUi : public Ui {
 public:
  MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    // No one can answer a Yes/No question here, so it is taken as No.
    return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
  }
  DialogResult RunSettingsDialog(SettingsValues&) override { return DialogResult::CannotShow; }
  bool FindWindow(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<Ui> CreateHeadlessUi() { return std::make_unique<HeadlessUi>(); }

}  // namespace dialogs
