// One client's entries in the simulator's Add-ons menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelsim {

struct AddonSubItem {
  std::uint32_t eventId = 0;
  std::string text;
  std::uint32_t data = 0;
};

struct AddonItem {
  std::uint32_t eventId = 0;
  std::string text;
  std::uint32_t data = 0;
  std::vector<AddonSubItem> subItems;
};

class AddonMenu {
 public:
  static constexpr std::size_t kMaxSubItems = 16;

  enum class Result { Ok, UnknownItem, UnknownSubItem, TooManySubItems };

  // An item or sub-item added again under the same event id replaces the old one.
  void AddItem(const std::string& text, std::uint32_t eventId, std::uint32_t data);
  Result DeleteItem(std::uint32_t eventId);  // its sub-items go with it
  Result AddSubItem(std::uint32_t parentId, const std::string& text, std::uint32_t subEventId, std::uint32_t data);
  Result DeleteSubItem(std::uint32_t parentId, std::uint32_t subEventId);

  // What choosing the entry with this event id sends back: its event id and
  // data. nullopt when there is no such entry, or it is an item that opens a
  // sub-menu (only its sub-items can be chosen).
  struct Choice {
    std::uint32_t eventId;
    std::uint32_t data;
  };
  std::optional<Choice> Choose(std::uint32_t eventId) const;

  const std::vector<AddonItem>& Items() const { return items_; }

 private:
  std::vector<AddonItem> items_;  // in the order they were added
};

}  // namespace zelsim
