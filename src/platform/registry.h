// Read-only access to the Windows registry as a Wine prefix stores it
// ($WINEPREFIX, default ~/.wine: user.reg for HKEY_CURRENT_USER, system.reg for
// HKEY_LOCAL_MACHINE). A missing prefix, file, key or value is "not found",
// never an error; a line of a registry file that cannot be read is skipped.
//
// On a 64-bit prefix a 32-bit process sees HKEY_LOCAL_MACHINE\Software through
// Software\Wow6432Node; RegistryView::Wow64_64Key reads Software itself. A
// 32-bit prefix has one view. HKEY_CURRENT_USER is never redirected.
//
// Each file is read once and kept until its modification time or size
// changes. Lookups may run on several threads at once.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };
enum class RegistryView { Default, Wow64_64Key };  // Default: a 32-bit process's view
enum class RegistryType { String, ExpandString, Dword, Binary, MultiString, Other };

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::uint32_t typeCode = 1;  // the stored REG_* number (1 REG_SZ, 2 REG_EXPAND_SZ, 4 REG_DWORD, ...)
  // String/ExpandString: the text up to its first NUL; MultiString: the strings,
  // each followed by '\0' (the list's closing NUL left off); Dword: decimal text.
  // UTF-8.
  std::string text;
  std::uint32_t dword = 0;  // Dword only
  // The stored bytes, as the registry hands them to a caller: strings as
  // UTF-16LE including their terminating NUL (a value written in hex keeps
  // exactly its bytes, terminated or not), a dword as 4 bytes little-endian.
  std::vector<std::uint8_t> data;
};

class RegistryFileCache;

class Registry {
 public:
  // Reads the prefix named by the environment: $WINEPREFIX, else $HOME/.wine;
  // with neither set there is no prefix and every lookup finds nothing.
  Registry();
  explicit Registry(std::string prefixFolder);

  // `key` uses backslashes ("Software\\Microsoft\\..."); names compare
  // without regard to (ASCII) case. An empty `valueName` reads the key's
  // default value.
  std::optional<RegistryValue> GetValue(RegistryRoot root, const std::string& key, const std::string& valueName,
                                        RegistryView view = RegistryView::Default) const;

  const std::string& PrefixFolder() const { return prefix_; }

 private:
  std::string prefix_;
  std::shared_ptr<RegistryFileCache> cache_;  // shared by copies; locks itself
};

}  // namespace platform
