// The machine's own registry through the native API. The prefix folder of the
// other platform has no meaning here: every Registry reads this machine.
#include "platform/registry.h"

#include <windows.h>

#include <utility>

namespace platform {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// The UTF-16 units of `data`, an odd last byte left off.
std::wstring Units(const std::vector<std::uint8_t>& data) {
  std::wstring units(data.size() / 2, L'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return units;
}

RegistryType TypeOf(DWORD code) {
  switch (code) {
    case REG_SZ:
      return RegistryType::String;
    case REG_EXPAND_SZ:
      return RegistryType::ExpandString;
    case REG_DWORD:
      return RegistryType::Dword;
    case REG_BINARY:
      return RegistryType::Binary;
    case REG_MULTI_SZ:
      return RegistryType::MultiString;
    default:
      return RegistryType::Other;
  }
}

class OpenKey {
 public:
  OpenKey(HKEY root, const std::wstring& path, REGSAM view) {
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

Registry::Registry() = default;

Registry::Registry(std::string prefixFolder) : prefix_(std::move(prefixFolder)) {}

std::optional<RegistryValue> Registry::GetValue(RegistryRoot root, const std::string& key, const std::string& valueName,
                                                RegistryView view) const {
  const HKEY rootKey = root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  // Default: the view of a 32-bit process, which the simulators' installers wrote.
  const REGSAM viewFlag = view == RegistryView::Wow64_64Key ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  OpenKey opened(rootKey, Wide(key), viewFlag);
  if (opened.get() == nullptr) return std::nullopt;

  const std::wstring name = Wide(valueName);
  RegistryValue value;
  DWORD type = REG_NONE;
  DWORD size = 0;
  LONG status = ::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the two calls: ask again with its new size.
  for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
    value.data.assign(size, 0);
    status = ::RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, value.data.data(), &size);
    if (status == ERROR_SUCCESS) break;
    if (status != ERROR_MORE_DATA || attempt == 3) return std::nullopt;
  }
  if (status != ERROR_SUCCESS) return std::nullopt;
  value.data.resize(size);
  value.typeCode = type;
  value.type = TypeOf(type);
  const std::wstring units = Units(value.data);
  switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString: {
      const std::size_t end = units.find(L'\0');
      value.text = Utf8(units.data(), end == std::wstring::npos ? units.size() : end);
      break;
    }
    case RegistryType::MultiString: {
      std::wstring list = units;
      while (list.size() >= 2 && list[list.size() - 1] == L'\0' && list[list.size() - 2] == L'\0') list.pop_back();
      if (!list.empty() && list.back() != L'\0') list += L'\0';
      value.text = Utf8(list.data(), list.size());
      break;
    }
    case RegistryType::Dword:
      if (value.data.size() >= 4) {
        value.dword = static_cast<std::uint32_t>(value.data[0]) | (static_cast<std::uint32_t>(value.data[1]) << 8) |
                      (static_cast<std::uint32_t>(value.data[2]) << 16) |
                      (static_cast<std::uint32_t>(value.data[3]) << 24);
      }
      value.text = std::to_string(value.dword);
      break;
    default:
      break;
  }
  return value;
}

}  // namespace platform
