// Texts and text menus on the simulator's screen. As in the real simulator
// there is one queue of texts (print and scroll) and one queue of menus; only
// the head of each is displayed, the others wait their turn.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "simconnect/wire_codec.h"

namespace zelsim {

using ClientId = std::uint32_t;

namespace text_type {
constexpr std::uint32_t kScrollBlack = 0x0000;  // ... to 0x0007, scroll colours
constexpr std::uint32_t kPrintBlack = 0x0100;   // ... to 0x0107, print colours
constexpr std::uint32_t kMenu = 0x0200;
}  // namespace text_type

namespace text_result {
constexpr std::uint32_t kDisplayed = 0x00010000;
constexpr std::uint32_t kQueued = 0x00010001;
constexpr std::uint32_t kRemoved = 0x00010002;
constexpr std::uint32_t kReplaced = 0x00010003;
constexpr std::uint32_t kTimeout = 0x00010004;
}  // namespace text_result

bool IsValidTextType(std::uint32_t type);
// "print white", "scroll red", "menu", ...
std::string TextTypeName(std::uint32_t type);

// What to send to a client: an event with the text's event id and a result.
struct TextNotice {
  ClientId client = 0;
  std::uint32_t eventId = 0;
  std::uint32_t result = 0;
  bool operator==(const TextNotice&) const = default;
};

struct ScreenText {
  using TimePoint = std::chrono::steady_clock::time_point;

  ClientId client = 0;
  std::uint32_t eventId = 0;
  std::uint32_t type = 0;
  float seconds = 0.0f;  // as asked; 0 = until removed
  std::string text;      // print and scroll texts
  std::string title;     // menus
  std::string prompt;
  std::vector<std::string> items;
  bool displayed = false;
  std::optional<TimePoint> expires;  // set while displayed, when it times out
};

class TextScreen {
 public:
  using TimePoint = ScreenText::TimePoint;

  // Shortest display times of the real simulator's default settings.
  static constexpr std::chrono::milliseconds kMinPrintTime{2000};
  static constexpr std::chrono::milliseconds kMinScrollTime{10000};
  static constexpr std::size_t kMaxMenuItems = 10;

  // A Text request (type already checked with IsValidTextType). An empty block
  // removes the client's text or menu of that event id; a request for an event
  // id the client already has on screen or queued replaces it.
  std::vector<TextNotice> Show(ClientId client, std::uint32_t type, float seconds, std::uint32_t eventId,
                               simconnect::wire::ByteView block, TimePoint now);

  // Ends displayed texts and menus whose time is up.
  std::vector<TextNotice> Expire(TimePoint now);

  // The user's actions on the displayed menu; nullopt when no menu is displayed
  // or the item (1-based) is not one of its items.
  std::optional<std::vector<TextNotice>> Answer(std::size_t item, TimePoint now);
  std::optional<std::vector<TextNotice>> RemoveMenu(TimePoint now);
  std::optional<std::vector<TextNotice>> TimeOutMenu(TimePoint now);

  // The client went away: its texts and menus disappear without notices to it.
  std::vector<TextNotice> DropClient(ClientId client, TimePoint now);

  const std::deque<ScreenText>& Texts() const { return texts_; }
  const std::deque<ScreenText>& Menus() const { return menus_; }

 private:
  std::vector<TextNotice> Remove(std::deque<ScreenText>& queue, std::size_t index, std::uint32_t result, TimePoint now);
  void Promote(std::deque<ScreenText>& queue, TimePoint now, std::vector<TextNotice>& notices);
  std::optional<std::vector<TextNotice>> CloseMenu(std::uint32_t result, TimePoint now);

  std::deque<ScreenText> texts_;
  std::deque<ScreenText> menus_;
};

}  // namespace zelsim
