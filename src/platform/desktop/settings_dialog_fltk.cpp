#include "platform/desktop/settings_dialog_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>

#include <string>

#include "platform/desktop/port_text.h"

namespace platform {
namespace {

// Dialog units of an 8-point dialog font in pixels (4 across, 8 down per character).
int X(int dialogUnits) { return dialogUnits * 3 / 2; }
int Y(int dialogUnits) { return dialogUnits * 13 / 8; }

constexpr int kHostnameLimit = 259;
constexpr int kFontSize = 11;  // the pixel height of an 8-point dialog font

// A labelled frame like a Windows group box.
void GroupBox(int x, int y, int w, int h, const char* label) {
  new Fl_Box(FL_ENGRAVED_FRAME, X(x), Y(y) + 6, X(w), Y(h) - 6, nullptr);
  auto* title = new Fl_Box(X(x) + 6, Y(y), 0, 14, label);
  title->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
  title->labelsize(kFontSize);
  title->box(FL_FLAT_BOX);
  title->size(static_cast<int>(std::string(label).size()) * 6, 14);
}

Fl_Input* LabelledEdit(int labelX, int y, int editX, int editW, const char* label) {
  auto* text = new Fl_Box(X(labelX), Y(y), X(editX - labelX) - 3, Y(12), label);
  text->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
  text->labelsize(kFontSize);
  auto* edit = new Fl_Input(X(editX), Y(y), X(editW), Y(12));
  edit->textsize(kFontSize);
  return edit;
}

struct Dialog {
  Fl_Double_Window* window = nullptr;
  Fl_Input* hostname = nullptr;
  Fl_Input* port = nullptr;
  Fl_Check_Button* debug = nullptr;
  Fl_Check_Button* exitOnConnectError = nullptr;
  Fl_Check_Button* showMsgNoControllers = nullptr;
  DialogResult result = DialogResult::Cancel;
  SettingsValues* values = nullptr;
};

void OnOk(Fl_Widget*, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  int port = 0;
  std::string problem = CheckPortText(dialog->port->value(), port);
  if (!problem.empty()) {
    fl_message_title("Invalid port");
    fl_alert("%s", problem.c_str());
    dialog->port->take_focus();
    dialog->port->position(dialog->port->size(), 0);  // all selected, ready to retype
    return;                                           // stays open until corrected or cancelled
  }
  SettingsValues& values = *dialog->values;
  values.hostname = dialog->hostname->value();
  values.port = port;
  values.debug = dialog->debug->value() != 0;
  values.exitOnConnectError = dialog->exitOnConnectError->value() != 0;
  values.showMsgNoControllers = dialog->showMsgNoControllers->value() != 0;
  dialog->result = DialogResult::Ok;
  dialog->window->hide();
}

// Cancel, Escape and the window's close box.
void OnCancel(Fl_Widget*, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->result = DialogResult::Cancel;
  dialog->window->hide();
}

}  // namespace

DialogResult RunFltkSettingsDialog(SettingsValues& values) {
  Dialog dialog;
  dialog.values = &values;
  auto* window = new Fl_Double_Window(X(207), Y(143), "Settings...");
  dialog.window = window;
  window->set_modal();
  window->callback(OnCancel, &dialog);

  GroupBox(7, 7, 193, 49, "Zelnora Ethernet Controller");
  dialog.hostname = LabelledEdit(9, 20, 97, 96, "Hostname / IP Address:");
  dialog.hostname->maximum_size(kHostnameLimit);
  dialog.hostname->value(values.hostname.substr(0, kHostnameLimit).c_str());
  dialog.port = LabelledEdit(9, 36, 97, 40, "Port:");
  dialog.port->maximum_size(5);
  dialog.port->value(std::to_string(values.port).c_str());

  GroupBox(7, 59, 193, 54, "Misc");
  auto check = [](int y, const char* label, bool on) {
    auto* box = new Fl_Check_Button(X(15), Y(y), X(180), Y(10), label);
    box->labelsize(kFontSize);
    box->value(on ? 1 : 0);
    return box;
  };
  dialog.debug = check(71, "Debug", values.debug);
  dialog.exitOnConnectError = check(84, "Exit on Sim Connect Error", values.exitOnConnectError);
  dialog.showMsgNoControllers = check(97, "Show message on controller connect errors", values.showMsgNoControllers);

  auto* ok = new Fl_Return_Button(X(50), Y(122), X(50), Y(14), "OK");
  ok->labelsize(kFontSize);
  ok->callback(OnOk, &dialog);
  auto* cancel = new Fl_Button(X(116), Y(122), X(50), Y(14), "Cancel");
  cancel->labelsize(kFontSize);
  cancel->callback(OnCancel, &dialog);
  window->end();

  window->show();
  dialog.hostname->take_focus();
  while (window->shown()) Fl::wait();
  delete window;
  Fl::flush();
  return dialog.result;
}

}  // namespace platform
