/*
 * Keeps two independent queues of screen entries, one for print and scroll texts and one for
 * menus, and turns client requests, timeouts and user choices into notices for clients. Show
 * splits the client's block, then adds, replaces or removes an entry. Remove and Promote keep each
 * queue's front as the only displayed entry. Promote stamps the new front with an expiry from
 * ExpiryFor, which Expire later compares against the clock.
 */
#include "text_screen.h"

#include <algorithm>
#include <array>

namespace zelsim {
namespace {

// Indexed by the low three bits of a scroll or print type, so 0x0103 gives "print-" plus
// kColours[3].
constexpr std::array<const char*, 8> kColours{"black", "white", "red", "green", "blue", "yellow", "magenta", "cyan"};

bool IsMenu(std::uint32_t type) { return type == text_type::kMenu; }

// Splits a menu block on its NULs; trailing empty strings are padding.
std::vector<std::string> SplitBlock(simconnect::wire::ByteView block) {
  std::vector<std::string> parts;
  std::string current;
  for (std::uint8_t byte : block) {
    if (byte == 0) {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(byte));
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

std::optional<ScreenText::TimePoint> ExpiryFor(const ScreenText& text, ScreenText::TimePoint now) {
  // The negated test also sends negative and NaN seconds to no limit.
  if (!(text.seconds > 0.0f)) return std::nullopt;  // no time limit
  auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(std::min(text.seconds, 1.0e6f)));
  // A print of 0.5 s becomes 500 ms and is raised to 2000 ms; menus get no minimum.
  if (text.type >= text_type::kPrintBlack && text.type < text_type::kMenu) {
    shown = std::max(shown, TextScreen::kMinPrintTime);
  } else if (text.type < text_type::kPrintBlack) {
    shown = std::max(shown, TextScreen::kMinScrollTime);
  }
  return now + shown;
}

}  // namespace

bool IsValidTextType(std::uint32_t type) {
  return type <= 0x0007 || (type >= 0x0100 && type <= 0x0107) || type == text_type::kMenu;
}

std::string TextTypeName(std::uint32_t type) {
  if (type == text_type::kMenu) return "menu";
  if (type <= 0x0007) return std::string("scroll-") + kColours[type];
  if (type >= 0x0100 && type <= 0x0107) return std::string("print-") + kColours[type - 0x0100];
  return "unknown";
}

std::vector<TextNotice> TextScreen::Show(ClientId client, std::uint32_t type, float seconds, std::uint32_t eventId,
                                         simconnect::wire::ByteView block, TimePoint now) {
  ScreenText text;
  text.client = client;
  text.eventId = eventId;
  text.type = type;
  text.seconds = seconds;
  std::vector<std::string> parts = SplitBlock(block);
  const bool removal = parts.empty();
  if (IsMenu(type)) {
    if (!parts.empty()) text.title = parts[0];
    if (parts.size() > 1) text.prompt = parts[1];
    // Only the first kMaxMenuItems items are kept; the rest are dropped silently.
    for (std::size_t i = 2; i < parts.size() && text.items.size() < kMaxMenuItems; ++i) {
      text.items.push_back(parts[i]);
    }
  } else if (!parts.empty()) {
    text.text = parts[0];  // a print text ends at its first NUL
  }

  // The event id is matched only within the queue the type selects, so a text and a menu may share
  // one.
  std::deque<ScreenText>& queue = IsMenu(type) ? menus_ : texts_;
  const auto same = std::find_if(queue.begin(), queue.end(),
                                 [&](const ScreenText& t) { return t.client == client && t.eventId == eventId; });
  const auto index = static_cast<std::size_t>(same - queue.begin());

  if (removal) {
    if (same == queue.end()) return {};
    return Remove(queue, index, text_result::kRemoved, now);
  }
  std::vector<TextNotice> notices;
  if (same != queue.end()) {
    notices.push_back({client, eventId, text_result::kReplaced});
    // A replacement keeps its place and display state, and a displayed one restarts its timer from
    // now.
    text.displayed = same->displayed;
    if (text.displayed) text.expires = ExpiryFor(text, now);
    *same = std::move(text);
    // The client gets kReplaced followed by kDisplayed or kQueued for the same event id.
    notices.push_back({client, eventId, same->displayed ? text_result::kDisplayed : text_result::kQueued});
    return notices;
  }
  queue.push_back(std::move(text));
  if (queue.size() == 1) {
    Promote(queue, now, notices);
  } else {
    notices.push_back({client, eventId, text_result::kQueued});
  }
  return notices;
}

std::vector<TextNotice> TextScreen::Expire(TimePoint now) {
  std::vector<TextNotice> notices;
  for (std::deque<ScreenText>* queue : {&texts_, &menus_}) {
    // Removing the front promotes the next entry, so several entries can end in one call if the
    // new front is already due.
    while (!queue->empty() && queue->front().expires && *queue->front().expires <= now) {
      auto ended = Remove(*queue, 0, text_result::kTimeout, now);
      notices.insert(notices.end(), ended.begin(), ended.end());
    }
  }
  return notices;
}

std::optional<std::vector<TextNotice>> TextScreen::Answer(std::size_t item, TimePoint now) {
  if (menus_.empty() || !menus_.front().displayed) return std::nullopt;
  if (item < 1 || item > menus_.front().items.size()) return std::nullopt;
  // Menu selections are 0-based on the wire.
  return CloseMenu(static_cast<std::uint32_t>(item - 1), now);
}

std::optional<std::vector<TextNotice>> TextScreen::RemoveMenu(TimePoint now) {
  return CloseMenu(text_result::kRemoved, now);
}

std::optional<std::vector<TextNotice>> TextScreen::TimeOutMenu(TimePoint now) {
  return CloseMenu(text_result::kTimeout, now);
}

std::optional<std::vector<TextNotice>> TextScreen::CloseMenu(std::uint32_t result, TimePoint now) {
  if (menus_.empty() || !menus_.front().displayed) return std::nullopt;
  return Remove(menus_, 0, result, now);
}

std::vector<TextNotice> TextScreen::DropClient(ClientId client, TimePoint now) {
  std::vector<TextNotice> notices;
  for (std::deque<ScreenText>* queue : {&texts_, &menus_}) {
    const bool headGoes = !queue->empty() && queue->front().client == client;
    // Every entry of the client goes, but only the promoted new front produces a notice.
    std::erase_if(*queue, [client](const ScreenText& t) { return t.client == client; });
    if (headGoes) Promote(*queue, now, notices);
  }
  return notices;
}

std::vector<TextNotice> TextScreen::Remove(std::deque<ScreenText>& queue, std::size_t index, std::uint32_t result,
                                           TimePoint now) {
  // The removed entry's notice comes first, then any kDisplayed for the entry promoted after it.
  std::vector<TextNotice> notices{{queue[index].client, queue[index].eventId, result}};
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
  if (index == 0) Promote(queue, now, notices);
  return notices;
}

void TextScreen::Promote(std::deque<ScreenText>& queue, TimePoint now, std::vector<TextNotice>& notices) {
  // Removing a waiting entry leaves the front displayed and unchanged.
  if (queue.empty() || queue.front().displayed) return;
  ScreenText& head = queue.front();
  head.displayed = true;
  head.expires = ExpiryFor(head, now);
  notices.push_back({head.client, head.eventId, text_result::kDisplayed});
}

}  // namespace zelsim
