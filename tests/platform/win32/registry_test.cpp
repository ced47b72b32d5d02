// The registry is the machine's own, read through the native API in the view
// of a 32-bit process unless the 64-bit view is asked for.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using platform::Registry;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryView;

constexpr wchar_t kKey[] = L"Software\\Zelnora Tests\\Registry";
constexpr char kKeyUtf8[] = "Software\\Zelnora Tests\\Registry";

class Win32Registry : public ::testing::Test {
 protected:
  void TearDown() override {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zelnora Tests");
      HKEY software = nullptr;
      if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
        ::RegDeleteTreeW(software, L"Zelnora Tests");
        ::RegCloseKey(software);
      }
    }
  }

  static void Write(HKEY root, REGSAM view, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  static void WriteText(HKEY root, REGSAM view, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    Write(root, view, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  Registry registry;
};

TEST_F(Win32Registry, ReadsEachKindOfValue) {
  WriteText(HKEY_CURRENT_USER, 0, L"AppPath", L"C:\\FSX\\");
  WriteText(HKEY_CURRENT_USER, 0, L"Expand", L"%APPDATA%\\x", REG_EXPAND_SZ);
  const DWORD number = 0x12345678;
  Write(HKEY_CURRENT_USER, 0, L"Number", REG_DWORD, &number, sizeof number);
  const wchar_t list[] = L"one\0two\0";
  Write(HKEY_CURRENT_USER, 0, L"List", REG_MULTI_SZ, list, sizeof list);
  WriteText(HKEY_CURRENT_USER, 0, L"Accent", L"Gr\u00fcn");

  auto path = registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "apppath");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->type, RegistryType::String);
  EXPECT_EQ(path->typeCode, 1u);
  EXPECT_EQ(path->text, "C:\\FSX\\");
  EXPECT_EQ(path->data.size(), (7u + 1u) * 2u);  // UTF-16LE with its NUL

  auto expand = registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "Expand");
  ASSERT_TRUE(expand);
  EXPECT_EQ(expand->type, RegistryType::ExpandString);
  EXPECT_EQ(expand->text, "%APPDATA%\\x");  // not expanded

  auto dword = registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "Number");
  ASSERT_TRUE(dword);
  EXPECT_EQ(dword->type, RegistryType::Dword);
  EXPECT_EQ(dword->dword, 0x12345678u);
  EXPECT_EQ(dword->text, "305419896");

  auto multi = registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "List");
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->type, RegistryType::MultiString);
  EXPECT_EQ(multi->text, std::string("one\0two\0", 8));

  auto accent = registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "Accent");
  ASSERT_TRUE(accent);
  EXPECT_EQ(accent->text, "Gr\xc3\xbcn");
}

TEST_F(Win32Registry, MissingKeysAndValuesAreNotFound) {
  WriteText(HKEY_CURRENT_USER, 0, L"AppPath", L"x");
  EXPECT_FALSE(registry.GetValue(RegistryRoot::CurrentUser, kKeyUtf8, "SetupPath"));
  EXPECT_FALSE(registry.GetValue(RegistryRoot::CurrentUser, "Software\\Zelnora Tests\\None", "AppPath"));
  EXPECT_FALSE(registry.GetValue(RegistryRoot::LocalMachine, kKeyUtf8, "AppPath"));
}

TEST_F(Win32Registry, LocalMachineHasA32BitAndA64BitView) {
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"SetupPath", L"thirty-two");
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"SetupPath", L"sixty-four");

  auto defaultView = registry.GetValue(RegistryRoot::LocalMachine, kKeyUtf8, "SetupPath");
  ASSERT_TRUE(defaultView);
  EXPECT_EQ(defaultView->text, "thirty-two");
  auto wide = registry.GetValue(RegistryRoot::LocalMachine, kKeyUtf8, "SetupPath", RegistryView::Wow64_64Key);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->text, "sixty-four");
}

TEST_F(Win32Registry, AValueOnlyInThe64BitViewIsNotInTheDefaultOne) {
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"SetupPath", L"C:\\P3Dv4\\");
  EXPECT_FALSE(registry.GetValue(RegistryRoot::LocalMachine, kKeyUtf8, "SetupPath"));
  EXPECT_TRUE(registry.GetValue(RegistryRoot::LocalMachine, kKeyUtf8, "SetupPath", RegistryView::Wow64_64Key));
}

}  // namespace
