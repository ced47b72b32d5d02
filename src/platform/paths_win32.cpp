#include "platform/paths.h"

#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace platform {
namespace {

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsAbsolute(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool share = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || share;
}

}  // namespace

std::string GetHomeFolder() { return ShellFolder(CSIDL_PROFILE); }

// The shell's roaming application-data folder, not created here.
std::string GetAppDataFolder() { return ShellFolder(CSIDL_APPDATA); }

std::string GetExecutablePath() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return std::string(path.data(), length);
    path.resize(path.size() * 2);
  }
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsAbsolute(path)) {
    std::string native = path;
    for (char& c : native) {
      if (c == '/') c = '\\';
    }
    ::SHCreateDirectoryExA(nullptr, native.c_str(), nullptr);  // an existing folder is no error
  } else {
    std::error_code ignored;  // the shell takes only full paths
    std::filesystem::create_directories(path, ignored);
  }
  return IsFolder(path);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

}  // namespace platform
