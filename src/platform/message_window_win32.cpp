// Message windows as hidden message-only windows, each on a thread of its own
// running a message loop; message numbers from RegisterWindowMessage.
//
// Posted messages travel through the window's own queue. A sent message
// travels there too, as a call record, so that a sender that is asked to quit
// can withdraw it before the window takes it (the platform's SendMessage
// cannot be abandoned).
#include "platform/message_window.h"

#include <windows.h>

#include <condition_variable>
#include <future>
#include <list>
#include <system_error>

#include "platform/worker_thread.h"

namespace platform {

unsigned RegisterMessage(const std::string& name) { return ::RegisterWindowMessageA(name.c_str()); }

namespace {

enum class CallStatus { Queued, Running, Done, Dropped, Withdrawn };

struct SentCall {
  unsigned message;
  WPARAM wParam;
  LPARAM lParam;
  CallStatus status = CallStatus::Queued;
  LRESULT result = 0;
};

constexpr char kWindowClass[] = "ZelnoraMessageWindow";
// The window's private message that carries a SentCall; the procedure gets
// every other number from WM_USER up.
constexpr UINT kCallMessage = WM_APP + 1;

}  // namespace

struct MessageWindow::State {
  explicit State(Procedure p) : procedure(std::move(p)) {}

  const Procedure procedure;
  std::mutex lock;  // guards everything below
  std::condition_variable callFinished;
  HWND window = nullptr;  // null once destroyed
  bool closed = false;
  std::list<std::shared_ptr<SentCall>> calls;  // sent and not yet finished

  void Run(std::promise<bool>& created);
  LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam);

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static bool RegisterWindowClass();
};

namespace {

thread_local const void* currentWindow = nullptr;  // the State whose thread this is

}  // namespace

LRESULT CALLBACK MessageWindow::State::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<MessageWindow::State*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (state == nullptr) return ::DefWindowProcA(window, message, wParam, lParam);
  return state->Handle(window, message, wParam, lParam);
}

bool MessageWindow::State::RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassA(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

LRESULT MessageWindow::State::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ::DestroyWindow(self);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    case kCallMessage: {
      std::shared_ptr<SentCall> call;
      {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = calls.begin(); it != calls.end(); ++it) {
          if (it->get() == reinterpret_cast<SentCall*>(lParam)) {
            call = *it;
            break;
          }
        }
        if (!call || call->status != CallStatus::Queued || closed) return 0;
        call->status = CallStatus::Running;
      }
      const LRESULT result = procedure(call->message, call->wParam, call->lParam);
      {
        std::lock_guard<std::mutex> guard(lock);
        call->status = CallStatus::Done;
        call->result = result;
        calls.remove(call);
      }
      callFinished.notify_all();
      return 0;
    }
    default:
      break;
  }
  if (message >= WM_USER) {  // below are the platform's own messages
    {
      std::lock_guard<std::mutex> guard(lock);
      if (closed) return 0;
    }
    return procedure(message, wParam, lParam);
  }
  return ::DefWindowProcA(self, message, wParam, lParam);
}

void MessageWindow::State::Run(std::promise<bool>& created) {
  currentWindow = this;
  HWND made = RegisterWindowClass() ? ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                        ::GetModuleHandleA(nullptr), this)
                                    : nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    window = made;
    if (made == nullptr) closed = true;
  }
  created.set_value(made != nullptr);
  if (made != nullptr) {
    MSG message{};
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    window = nullptr;
    closed = true;
    for (const std::shared_ptr<SentCall>& left : calls) left->status = CallStatus::Dropped;
    calls.clear();
  }
  callFinished.notify_all();
  currentWindow = nullptr;
}

MessageWindow::MessageWindow(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<MessageWindow> MessageWindow::Create(Procedure procedure) {
  auto state = std::make_shared<State>(std::move(procedure));
  std::shared_ptr<MessageWindow> window(new MessageWindow(state));
  auto created = std::make_shared<std::promise<bool>>();
  std::future<bool> ready = created->get_future();
  try {
    window->thread_ = std::thread([state, created] { state->Run(*created); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  if (!ready.get()) return nullptr;  // the destructor joins the ended thread
  return window;
}

MessageWindow::~MessageWindow() { Close(); }

bool MessageWindow::Send(unsigned message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (IsWindowThread()) {
    if (IsClosed()) return false;
    const LRESULT r = state_->procedure(message, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  auto call = std::make_shared<SentCall>(SentCall{message, wParam, lParam});
  const std::shared_ptr<QuitSignal> quit = ThisThreadQuitSignal();
  std::unique_lock<std::mutex> guard(state_->lock);
  if (state_->closed || (quit && quit->IsRequested())) return false;
  state_->calls.push_back(call);
  if (!::PostMessageA(state_->window, kCallMessage, 0, reinterpret_cast<LPARAM>(call.get()))) {
    state_->calls.remove(call);
    return false;
  }
  auto finished = [&call] { return call->status == CallStatus::Done || call->status == CallStatus::Dropped; };
  {
    // The waker owns the state: a quit request may call it after we returned.
    const QuitSignal::Subscription quitWakes = QuitSignal::Subscribe(quit, [state = state_] {
      { const std::lock_guard<std::mutex> wait(state->lock); }
      state->callFinished.notify_all();
    });
    state_->callFinished.wait(guard, [&] { return finished() || (quit && quit->IsRequested()); });
  }
  if (call->status == CallStatus::Queued) {
    call->status = CallStatus::Withdrawn;
    state_->calls.remove(call);
    return false;
  }
  // Already running: whatever the handler reads must stay alive until it returns.
  state_->callFinished.wait(guard, finished);
  if (call->status != CallStatus::Done) return false;
  if (result) *result = call->result;
  return true;
}

bool MessageWindow::Post(unsigned message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->closed) return false;
  return ::PostMessageA(state_->window, message, wParam, lParam) != FALSE;
}

void MessageWindow::Close() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (!state_->closed) {
      state_->closed = true;
      // Queued calls are dropped now; the window ends after the message it handles.
      for (const std::shared_ptr<SentCall>& left : state_->calls) {
        if (left->status == CallStatus::Queued) left->status = CallStatus::Dropped;
      }
      if (state_->window != nullptr) ::PostMessageA(state_->window, WM_CLOSE, 0, 0);
    }
  }
  state_->callFinished.notify_all();
  std::lock_guard<std::mutex> guard(threadLock_);
  if (!thread_.joinable()) return;
  if (IsWindowThread()) {
    thread_.detach();  // it ends after the current message; it owns its state
  } else {
    thread_.join();
  }
}

bool MessageWindow::IsClosed() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->closed;
}

bool MessageWindow::IsWindowThread() const { return currentWindow == state_.get(); }

}  // namespace platform
