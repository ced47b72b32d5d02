#include "ui/desktop/settings_dialog_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

#include "ui/connection_test_runner.h"
#include "ui/desktop/port_text.h"

// After our headers: Xlib defines macros (None, Status) that clash with them.
#include <FL/x.H>

namespace dialogs {
namespace {

constexpr int kHostnameLimit = 259;
constexpr int kFontSize = 11;  // the pixel height of an 8-point dialog font

// Dialog units in pixels, from the dialog font's own average character width
// as Windows derives them (4 units across, 8 down per character), so that
// labels sized for the resource fit whatever font the desktop draws with.
class DialogUnits {
 public:
  DialogUnits() {
    fl_open_display();
    fl_font(FL_HELVETICA, kFontSize);
    const double average = fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    across_ = average > 0 ? average / 4 : 1.5;
  }
  int X(int units) const { return static_cast<int>(std::lround(units * across_)); }
  static int Y(int units) { return units * 13 / 8; }

 private:
  double across_ = 1.5;
};

// A labelled frame like a Windows group box.
void GroupBox(const DialogUnits& du, int x, int y, int w, int h, const char* label) {
  new Fl_Box(FL_ENGRAVED_FRAME, du.X(x), DialogUnits::Y(y) + 6, du.X(w), DialogUnits::Y(h) - 6, nullptr);
  auto* title = new Fl_Box(du.X(x) + 6, DialogUnits::Y(y), 0, 14, label);
  title->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
  title->labelsize(kFontSize);
  title->box(FL_FLAT_BOX);
  fl_font(title->labelfont(), kFontSize);
  title->size(static_cast<int>(fl_width(label)) + 4, 14);
}

// A right-aligned label in the resource's place (`labelX`, `labelW`) and its
// edit box at `editX`.
Fl_Input* LabelledEdit(const DialogUnits& du, int labelX, int labelW, int y, int editX, int editW, const char* label) {
  auto* text = new Fl_Box(du.X(labelX), DialogUnits::Y(y), du.X(labelW), DialogUnits::Y(12), label);
  text->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
  text->labelsize(kFontSize);
  auto* edit = new Fl_Input(du.X(editX), DialogUnits::Y(y), du.X(editW), DialogUnits::Y(12));
  edit->textsize(kFontSize);
  return edit;
}

// A pipe whose read end the dialog's loop watches: the test's thread writes a
// byte to it to have the loop look at the test.
class WakePipe {
 public:
  WakePipe() {
    if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) != 0) ends_[0] = ends_[1] = -1;
  }
  ~WakePipe() {
    for (int end : ends_) {
      if (end >= 0) ::close(end);
    }
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool Usable() const { return ends_[0] >= 0; }
  int ReadEnd() const { return ends_[0]; }
  // Any thread. A full pipe has wakes enough already.
  void Wake() const {
    const char byte = 1;
    if (ends_[1] >= 0) static_cast<void>(::write(ends_[1], &byte, 1));
  }
  void Drain() const {
    char bytes[64];
    while (::read(ends_[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

struct Dialog {
  Fl_Double_Window* window = nullptr;
  Fl_Input* hostname = nullptr;
  Fl_Input* port = nullptr;
  Fl_Button* test = nullptr;
  Fl_Box* testResult = nullptr;
  Fl_Check_Button* debug = nullptr;
  Fl_Check_Button* exitOnConnectError = nullptr;
  Fl_Check_Button* showMsgNoControllers = nullptr;
  Fl_Button* resetRadios = nullptr;
  bool resetRequested = false;
  DialogResult result = DialogResult::Cancel;
  SettingsValues* values = nullptr;
  WakePipe wake;
  std::unique_ptr<ConnectionTestRunner> runner;
};

// Says why the port text is refused, in a box of its own over the dialog.
void ComplainAboutPort(Dialog& dialog, const std::string& problem) {
  fl_message_title("Invalid port");
  fl_message_icon()->label("!");  // the last box may have left its own icon there
  fl_alert("%s", problem.c_str());
  dialog.port->take_focus();
  dialog.port->position(dialog.port->size(), 0);  // all selected, ready to retype
}

void OnTest(Fl_Widget*, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  int port = 0;
  std::string problem = CheckPortText(dialog->port->value(), port);
  if (!problem.empty()) {
    ComplainAboutPort(*dialog, problem);
    return;
  }
  const std::string host = dialog->hostname->value();
  if (!dialog->runner->Start(host, port)) return;
  dialog->testResult->copy_label(TestingText(host, port).c_str());
  if (Fl::focus() == dialog->test) dialog->port->take_focus();
  dialog->test->deactivate();
}

// On the dialog's thread, woken by the test's thread.
void OnTestNews(int, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->wake.Drain();
  if (std::optional<std::string> report = dialog->runner->TakeReport()) dialog->testResult->copy_label(report->c_str());
  if (!dialog->runner->Busy()) dialog->test->activate();
}

void OnOk(Fl_Widget*, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  int port = 0;
  std::string problem = CheckPortText(dialog->port->value(), port);
  if (!problem.empty()) {
    ComplainAboutPort(*dialog, problem);
    return;  // stays open until corrected or cancelled
  }
  SettingsValues& values = *dialog->values;
  values.hostname = dialog->hostname->value();
  values.port = port;
  values.debug = dialog->debug->value() != 0;
  values.exitOnConnectError = dialog->exitOnConnectError->value() != 0;
  values.showMsgNoControllers = dialog->showMsgNoControllers->value() != 0;
  values.resetRadioAssignments = dialog->resetRequested;
  dialog->result = DialogResult::Ok;
  dialog->window->hide();
}

// Marks the reset for OK; Cancel forgets it.
void OnResetRadios(Fl_Widget*, void* data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->resetRequested = true;
  dialog->testResult->copy_label(kResetRadiosNote);
  if (Fl::focus() == dialog->resetRadios) dialog->hostname->take_focus();
  dialog->resetRadios->deactivate();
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
  const DialogUnits du;
  auto X = [&du](int units) { return du.X(units); };
  auto Y = [](int units) { return DialogUnits::Y(units); };
  // The resource's 207 x 215 units, the test's answer below the buttons.
  auto* window = new Fl_Double_Window(X(207), Y(215), "Settings...");
  dialog.window = window;
  window->set_modal();
  window->callback(OnCancel, &dialog);

  GroupBox(du, 7, 7, 193, 49, "Zelnora Ethernet Controller");
  dialog.hostname = LabelledEdit(du, 13, 80, 20, 97, 96, "Hostname / IP Address:");
  dialog.hostname->maximum_size(kHostnameLimit);
  dialog.hostname->value(values.hostname.substr(0, kHostnameLimit).c_str());
  dialog.port = LabelledEdit(du, 13, 80, 36, 97, 40, "Port:");
  dialog.port->maximum_size(5);
  dialog.port->value(std::to_string(values.port).c_str());
  dialog.test = new Fl_Button(X(145), Y(35), X(48), Y(14), "&Test");
  dialog.test->labelsize(kFontSize);
  dialog.test->callback(OnTest, &dialog);

  GroupBox(du, 7, 59, 193, 72, "Misc");
  auto check = [&](int y, const char* label, bool on) {
    auto* box = new Fl_Check_Button(X(15), Y(y), X(180), Y(10), label);
    box->labelsize(kFontSize);
    box->value(on ? 1 : 0);
    return box;
  };
  dialog.debug = check(71, "Debug", values.debug);
  dialog.exitOnConnectError = check(84, "Exit on Sim Connect Error", values.exitOnConnectError);
  dialog.showMsgNoControllers = check(97, "Show message on controller connect errors", values.showMsgNoControllers);

  dialog.resetRadios = new Fl_Button(X(15), Y(111), X(110), Y(14), "&Reset radio assignments");
  dialog.resetRadios->labelsize(kFontSize);
  dialog.resetRadios->callback(OnResetRadios, &dialog);

  auto* ok = new Fl_Return_Button(X(50), Y(140), X(50), Y(14), "OK");
  ok->labelsize(kFontSize);
  ok->callback(OnOk, &dialog);
  auto* cancel = new Fl_Button(X(116), Y(140), X(50), Y(14), "Cancel");
  cancel->labelsize(kFontSize);
  cancel->callback(OnCancel, &dialog);

  dialog.testResult = new Fl_Box(X(7), Y(160), X(193), Y(48));
  dialog.testResult->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  dialog.testResult->labelsize(kFontSize);
  dialog.testResult->copy_label(kTestHint);
  window->end();

  dialog.runner = std::make_unique<ConnectionTestRunner>(values.testConnection, [&dialog] { dialog.wake.Wake(); });
  if (dialog.wake.Usable() && dialog.runner->CanTest()) {
    Fl::add_fd(dialog.wake.ReadEnd(), FL_READ, OnTestNews, &dialog);
  } else {
    dialog.test->deactivate();
  }

  window->show();
  dialog.hostname->take_focus();
  while (window->shown()) Fl::wait();
  // No news after this; then nothing watches the pipe any more.
  dialog.runner->Stop();
  if (dialog.wake.Usable()) Fl::remove_fd(dialog.wake.ReadEnd());
  delete window;
  Fl::flush();
  return dialog.result;
}

}  // namespace dialogs
