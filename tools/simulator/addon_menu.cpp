#include "addon_menu.h"

#include <algorithm>

namespace zelsim {
namespace {

template <typename Entries>
auto FindEntry(Entries& entries, std::uint32_t eventId) {
  return std::find_if(entries.begin(), entries.end(), [eventId](const auto& e) { return e.eventId == eventId; });
}

}  // namespace

void AddonMenu::AddItem(const std::string& text, std::uint32_t eventId, std::uint32_t data) {
  if (auto it = FindEntry(items_, eventId); it != items_.end()) {
    *it = AddonItem{eventId, text, data, {}};
    return;
  }
  items_.push_back(AddonItem{eventId, text, data, {}});
}

AddonMenu::Result AddonMenu::DeleteItem(std::uint32_t eventId) {
  const auto it = FindEntry(items_, eventId);
  if (it == items_.end()) return Result::UnknownItem;
  items_.erase(it);
  return Result::Ok;
}

AddonMenu::Result AddonMenu::AddSubItem(std::uint32_t parentId, const std::string& text, std::uint32_t subEventId,
                                        std::uint32_t data) {
  const auto parent = FindEntry(items_, parentId);
  if (parent == items_.end()) return Result::UnknownItem;
  if (auto it = FindEntry(parent->subItems, subEventId); it != parent->subItems.end()) {
    *it = AddonSubItem{subEventId, text, data};
    return Result::Ok;
  }
  if (parent->subItems.size() >= kMaxSubItems) return Result::TooManySubItems;
  parent->subItems.push_back(AddonSubItem{subEventId, text, data});
  return Result::Ok;
}

AddonMenu::Result AddonMenu::DeleteSubItem(std::uint32_t parentId, std::uint32_t subEventId) {
  const auto parent = FindEntry(items_, parentId);
  if (parent == items_.end()) return Result::UnknownItem;
  const auto it = FindEntry(parent->subItems, subEventId);
  if (it == parent->subItems.end()) return Result::UnknownSubItem;
  parent->subItems.erase(it);
  return Result::Ok;
}

std::optional<AddonMenu::Choice> AddonMenu::Choose(std::uint32_t eventId) const {
  for (const AddonItem& item : items_) {
    if (item.eventId == eventId) {
      if (!item.subItems.empty()) return std::nullopt;
      return Choice{item.eventId, item.data};
    }
    for (const AddonSubItem& sub : item.subItems) {
      if (sub.eventId == eventId) return Choice{sub.eventId, sub.data};
    }
  }
  return std::nullopt;
}

}  // namespace zelsim
