#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_ask.H>

#include <mutex>

#include "ui/desktop/settings_dialog_fltk.h"
#include "ui/desktop/ui_desktop.h"

namespace dialogs {
namespace {

// Message boxes and the settings dialog in real windows. FLTK is not thread
// safe, so one box or dialog is up at a time, whoever asks.
class FltkUi : public Ui {
 public:
  MessageResult MessageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                           MessageIcon icon) override {
    std::lock_guard<std::mutex> guard(lock_);
    fl_message_title(caption.c_str());
    fl_message_icon()->label(IconLabel(icon, buttons));
    if (buttons == MessageButtons::YesNo) {
      // Return answers Yes, Escape No, as on Windows.
      return fl_choice("%s", "No", "Yes", nullptr, text.c_str()) == 1 ? MessageResult::Yes : MessageResult::No;
    }
    fl_choice("%s", nullptr, "OK", nullptr, text.c_str());  // Return and Escape both close it
    return MessageResult::Ok;
  }

  DialogResult RunSettingsDialog(SettingsValues& values) override {
    std::lock_guard<std::mutex> guard(lock_);
    return RunFltkSettingsDialog(values);
  }

  // The simulator's window belongs to Windows; none exists on this desktop.
  bool FindWindow(const std::string&) override { return false; }

 private:
  static const char* IconLabel(MessageIcon icon, MessageButtons buttons) {
    switch (icon) {
      case MessageIcon::Error:
        return "!";
      case MessageIcon::Question:
        return "?";
      case MessageIcon::Information:
        return "i";
      case MessageIcon::None:
        break;
    }
    return buttons == MessageButtons::YesNo ? "?" : "i";
  }

  std::mutex lock_;
};

}  // namespace

std::unique_ptr<Ui> CreateFltkUi() {
  Fl::scheme("gtk+");
  return std::make_unique<FltkUi>();
}

}  // namespace dialogs
