/*
 * Checks the reader of Wine registry files. Each test builds a throwaway prefix folder with
 * system.reg for the local machine root and user.reg for the current user, then asks a Registry
 * for single values. The expectations fix the text format as Wine writes it: escaped key paths,
 * string, dword and hex forms, and continued lines. They also fix what counts as missing or
 * malformed, how a win64 prefix sends machine Software lookups of the 32-bit view to Wow6432Node,
 * and how WINEPREFIX or HOME gives the prefix folder. The last tests change files under a live
 * Registry to show it rereads them, serves several reader threads and survives random input.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Registry;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;
using platform::RegistryView;
using Bytes = std::vector<std::uint8_t>;

constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
// In a win64 prefix the default view acts as the 32-bit one, reading machine Software keys from
// Wow6432Node, as the view tests expect.
constexpr RegistryView View32 = RegistryView::Default;
constexpr RegistryView View64 = RegistryView::Wow64_64Key;

// A Wine prefix in a fresh temporary folder, removed afterwards.
class WinePrefix {
 public:
  const std::string& Folder() const { return folder_.Path(); }
  void WriteSystem(const std::string& text) const { Write("system.reg", text); }
  void WriteUser(const std::string& text) const { Write("user.reg", text); }
  // Truncates and writes raw bytes, so CRLF and stray bytes reach the file unchanged.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(fs::path(folder_.Path()) / name, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  test_support::TempDir folder_;
};

// Puts each UTF-16 unit low byte first, so u"A" (0x0041) gives {0x41, 0x00}; this is the byte form
// the string cases expect in data, NUL units included.
Bytes Utf16(const std::u16string& text) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// Header with a win32 arch line, so machine Software keys are read without redirection in either
// view.
const char kHeader32[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n";

// One key per value form, written the way Wine writes them.
const std::string kValueForms = std::string(kHeader32) +
                                "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Flight Simulator\\\\10.0] 1700000000\n"
                                "#time=1da1b2c3d4e5f60\n"
                                "@=\"default text\"\n"
                                "\"AppPath\"=\"C:\\\\Games\\\\FSX\\\\\"\n"
                                "\"SetupPath\"=str(2):\"%ProgramFiles%\\\\FSX\"\n"
                                "\"Empty\"=\"\"\n"
                                "\"Plain\"=str:\"plain\"\n"
                                "\"List\"=str(7):\"one\\0two\\0\"\n"
                                "\"Count\"=dword:0000001f\n"
                                "\"Max\"=dword:ffffffff\n"
                                "\"Blob\"=hex:01,02,ff\n"
                                "\"NoBytes\"=hex:\n"
                                "\"Wrapped\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
                                "  16,17,18,19\n"
                                "\"Typed\"=hex(2):25,00,41,00,25,00,00,00\n"
                                "\"Unterminated\"=hex(1):41,00,42,00\n"
                                "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
                                "\"DwordAsHex\"=hex(4):10,27,00,00\n"
                                "\"Quote\\\"Name\"=\"named with a quote\"\n"
                                "\"Escapes\"=\"q\\\"b\\\\n\\nt\\tr\\re\\x41g\\xz\"\n"
                                "\"Unicode\"=\"\\xe9\\x20ac\\xd83d\\xde00\\x00e9a\"\n"
                                "\"Octal\"=\"\\101\\102\\7z\"\n"
                                "\"EmbeddedNul\"=\"x\\0y\"\n"
                                "\"RawUtf8\"=\"caf\xc3\xa9\"\n"
                                "  \"Indented\" = \"spaces around\"\n"
                                "\n[Software\\\\Odd\\]Name\\\\Sub] 1700000000\n"
                                "\"Path\"=\"odd key\"\n";

// typeCode is the raw numeric type from the file and type its category; text is the decoded
// string, or for a dword its decimal form.
struct ValueCase {
  const char* label;
  const char* key;
  const char* name;
  RegistryType type;
  std::uint32_t typeCode;
  std::string text;
  Bytes data;  // empty: not checked
};

// Single backslashes: the file doubles each backslash in key names, while lookups take the plain
// path.
const char kFsx[] = "Software\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0";

// The escape cases trace the text rules: \x reads at most four hex digits, so \x00e9a gives é then
// a and \x41g gives A then g, and \x with no digit drops only the backslash. Octal reads up to
// three digits, so \101\102\7z gives A, B, BEL and z. A surrogate pair becomes one character, and
// a hex string without a closing NUL keeps its bytes.
TEST(RegistryTest, ReadsEveryValueFormWineWrites) {
  WinePrefix prefix;
  prefix.WriteSystem(kValueForms);
  const Registry registry(prefix.Folder());
  // clang-format off
  const std::vector<ValueCase> cases = {
      {"default value", kFsx, "", RegistryType::String, 1, "default text", {}},
      {"string with backslashes", kFsx, "AppPath", RegistryType::String, 1, "C:\\Games\\FSX\\",
       Utf16(u"C:\\Games\\FSX\\" + std::u16string(1, u'\0'))},
      {"expandable string", kFsx, "SetupPath", RegistryType::ExpandString, 2, "%ProgramFiles%\\FSX", {}},
      {"empty string keeps its NUL", kFsx, "Empty", RegistryType::String, 1, "", {0, 0}},
      {"explicit str:", kFsx, "Plain", RegistryType::String, 1, "plain", {}},
      {"multi string", kFsx, "List", RegistryType::MultiString, 7, std::string("one\0two\0", 8),
       Utf16(std::u16string(u"one\0two\0\0", 9))},
      {"dword", kFsx, "Count", RegistryType::Dword, 4, "31", {0x1f, 0, 0, 0}},
      {"largest dword", kFsx, "Max", RegistryType::Dword, 4, "4294967295", {0xff, 0xff, 0xff, 0xff}},
      {"binary", kFsx, "Blob", RegistryType::Binary, 3, "", {1, 2, 0xff}},
      {"binary without bytes", kFsx, "NoBytes", RegistryType::Binary, 3, "", {}},
      {"hex continued on the next line", kFsx, "Wrapped", RegistryType::Binary, 3, "",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"typed hex string", kFsx, "Typed", RegistryType::ExpandString, 2, "%A%", {}},
      {"unterminated hex string keeps its bytes", kFsx, "Unterminated", RegistryType::String, 1, "AB",
       {0x41, 0, 0x42, 0}},
      {"other type", kFsx, "Qword", RegistryType::Other, 0xb, "", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"dword written as hex", kFsx, "DwordAsHex", RegistryType::Dword, 4, "10000", {}},
      {"escaped quote in a value name", kFsx, "Quote\"Name", RegistryType::String, 1, "named with a quote", {}},
      {"text escapes", kFsx, "Escapes", RegistryType::String, 1, "q\"b\\n\nt\tr\reAgxz", {}},
      {"unicode escapes", kFsx, "Unicode", RegistryType::String, 1,
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xc3\xa9" "a", {}},
      {"octal escapes", kFsx, "Octal", RegistryType::String, 1, "AB\az", {}},
      {"string text stops at an embedded NUL", kFsx, "EmbeddedNul", RegistryType::String, 1, "x",
       Utf16(std::u16string(u"x\0y\0", 4))},
      {"raw UTF-8", kFsx, "RawUtf8", RegistryType::String, 1, "caf\xc3\xa9", {}},
      {"blanks around the line and the equals sign", kFsx, "Indented", RegistryType::String, 1,
       "spaces around", {}},
      {"escaped bracket in a key name", "Software\\Odd]Name\\Sub", "Path", RegistryType::String, 1,
       "odd key", {}},
      {"key and value names ignore case", "SOFTWARE\\microsoft\\MICROSOFT GAMES\\flight simulator\\10.0",
       "appPATH", RegistryType::String, 1, "C:\\Games\\FSX\\", {}},
      {"doubled and trailing backslashes in the asked key",
       "Software\\\\Microsoft\\Microsoft Games\\Flight Simulator\\10.0\\", "AppPath",
       RegistryType::String, 1, "C:\\Games\\FSX\\", {}},
  };
  // clang-format on
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    // No view is passed, so the default view is used; the empty name asks for the @ value.
    const std::optional<RegistryValue> value = registry.GetValue(HKLM, c.key, c.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->typeCode, c.typeCode);
    EXPECT_EQ(value->text, c.text);
    // Byte data is compared only when the case lists bytes.
    if (!c.data.empty()) {
      EXPECT_EQ(value->data, c.data);
    }
    // A dword's decimal text must match its numeric field; hex(4):10,27,00,00 is read low byte
    // first as 0x2710, which is 10000.
    if (c.type == RegistryType::Dword) {
      EXPECT_EQ(std::to_string(value->dword), c.text);
    }
  }
}

struct MissingCase {
  const char* label;
  RegistryRoot root;
  const char* key;
  const char* name;
};

TEST(RegistryTest, MissingKeysAndValuesAreNotFound) {
  WinePrefix prefix;
  prefix.WriteSystem(std::string(kHeader32) +
                     "[Software\\\\Vendor\\\\App] 1\n"
                     "\"Path\"=\"here\"\n"
                     "[Software\\\\Vendor\\\\App\\\\Sub] 1\n"
                     "\"Other\"=\"there\"\n");
  const Registry registry(prefix.Folder());
  // Shows the file itself is read, so each miss below comes from the lookup rules.
  ASSERT_TRUE(registry.GetValue(HKLM, "Software\\Vendor\\App", "Path"));
  // Keys match on whole path parts and hold only their own values; Software\Vendor occurs only
  // inside longer section names, so it has no values, and this prefix has no user.reg.
  const std::vector<MissingCase> cases = {
      {"no such key", HKLM, "Software\\Vendor\\Nothing", "Path"},
      {"no such value", HKLM, "Software\\Vendor\\App", "Nothing"},
      {"no default value", HKLM, "Software\\Vendor\\App", ""},
      {"value of the parent is not in the subkey", HKLM, "Software\\Vendor\\App\\Sub", "Path"},
      {"value of the subkey is not in the parent", HKLM, "Software\\Vendor\\App", "Other"},
      {"key named by a prefix of a real name", HKLM, "Software\\Vendor\\Ap", "Path"},
      {"intermediate key without values", HKLM, "Software\\Vendor", "Path"},
      {"empty key", HKLM, "", "Path"},
      {"no user.reg", HKCU, "Software\\Vendor\\App", "Path"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(registry.GetValue(c.root, c.key, c.name).has_value());
  }
}

TEST(RegistryTest, MissingPrefixOrFileIsNotFound) {
  WinePrefix prefix;
  // An empty prefix, an absent folder, a missing user.reg and a system.reg that is a folder all
  // give no value rather than an error.
  EXPECT_FALSE(Registry("").GetValue(HKLM, "Software", "x"));
  EXPECT_FALSE(Registry(prefix.Folder() + "/absent").GetValue(HKLM, "Software", "x"));
  EXPECT_FALSE(Registry(prefix.Folder()).GetValue(HKCU, "Software", "x"));
  fs::create_directory(fs::path(prefix.Folder()) / "system.reg");  // a folder, not a file
  EXPECT_FALSE(Registry(prefix.Folder()).GetValue(HKLM, "Software", "x"));
}

TEST(RegistryTest, FileWithoutTheRegistryHeaderIsNotRead) {
  WinePrefix prefix;
  const Registry registry(prefix.Folder());
  const std::string body = "[Software\\\\Vendor] 1\n\"Path\"=\"here\"\n";
  int version = 0;
  // Version 20 begins with the accepted text yet is refused, so the header line must match in
  // full.
  for (const char* header : {"", "WINE REGISTRY Version 1\n", "WINE REGISTRY Version 20\n", "REGEDIT4\n"}) {
    SCOPED_TRACE(header);
    prefix.WriteSystem(header + body);
    // Each round moves the file time a further second ahead, so the shared registry sees a changed
    // file and parses the new header.
    fs::last_write_time(fs::path(prefix.Folder()) / "system.reg",
                        fs::file_time_type::clock::now() + std::chrono::seconds(++version));
    EXPECT_FALSE(registry.GetValue(HKLM, "Software\\Vendor", "Path"));
  }
}

// Holds embedded NUL bytes, so it is appended by its sizeof length minus the terminator; building
// it from the pointer alone would stop at the first NUL.
const char kStrayBytes[] = "\"Binary\0\xff\"=\"\xff\xfe\0\"\n\0\0\xff[\n";

TEST(RegistryTest, MalformedLinesAreSkippedAndTheRestIsRead) {
  WinePrefix prefix;
  // Each malformed line loses only its own value: nine dword digits, hex bytes not of two digits,
  // an unknown type, text after the closing quote or an unclosed quote. A continuation followed by
  // an ordinary value line drops the dangling value, while that next line is still read.
  prefix.WriteSystem(std::string(kHeader32) +
                     "garbage line\n"
                     "[Software\\\\Vendor] 1\n"
                     "\"Good1\"=\"one\"\n"
                     "\"BadDword\"=dword:xyz\n"
                     "\"LongDword\"=dword:123456789\n"
                     "\"EmptyDword\"=dword:\n"
                     "\"BadHex\"=hex:zz,01\n"
                     "\"ThreeDigits\"=hex:123\n"
                     "\"BadType\"=hex(q):01\n"
                     "\"Unclosed\"=\"no end\n"
                     "\"Trailing\"=\"text\" junk\n"
                     "\"NoEquals\" \"x\"\n"
                     "\"Unknown\"=qword:1\n"
                     "\"UnclosedName=\"x\"\n"
                     "\"Dangling\"=hex:01,\\\n"
                     "\"Good2\"=\"two\"\n" +
                     std::string(kStrayBytes, sizeof kStrayBytes - 1) +
                     "just text\n"
                     "\"Good3\"=dword:00000003\n"
                     "[Software\\\\Broken\n"
                     "\"Lost\"=\"must not land in the key above\"\n"
                     "[Software\\\\After] 1\n"
                     "\"Good4\"=\"four\"\n"
                     "\"EndsInContinuation\"=hex:01,\\");
  const Registry registry(prefix.Folder());
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Good1")->text, "one");
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Good2")->text, "two");
  // Good3 follows the stray bytes, so parsing resumes on the next good line.
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Good3")->dword, 3u);
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\After", "Good4")->text, "four");
  for (const char* bad : {"BadDword", "LongDword", "EmptyDword", "BadHex", "ThreeDigits", "BadType", "Unclosed",
                          "Trailing", "NoEquals", "Unknown", "UnclosedName", "Dangling", "Lost"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(registry.GetValue(HKLM, "Software\\Vendor", bad));
  }
  // An unclosed section header starts no key and also ends the one before, so Lost lands nowhere.
  EXPECT_FALSE(registry.GetValue(HKLM, "Software\\Broken", "Lost"));
  // A continuation at the very end of the file, with nothing after it, yields no value.
  EXPECT_FALSE(registry.GetValue(HKLM, "Software\\After", "EndsInContinuation"));
}

TEST(RegistryTest, LaterCopyOfAValueWins) {
  WinePrefix prefix;
  prefix.WriteSystem(std::string(kHeader32) +
                     "[Software\\\\Vendor] 1\n\"Path\"=\"first\"\n"
                     "[Software\\\\Other] 1\n"
                     "[software\\\\VENDOR] 1\n\"PATH\"=\"second\"\n\"path\"=dword:nothex\n");
  // Names match case-blind across separate sections of one key, so the later second replaces
  // first, and the malformed dword after it does not replace second.
  EXPECT_EQ(Registry(prefix.Folder()).GetValue(HKLM, "Software\\Vendor", "Path")->text, "second");
}

TEST(RegistryTest, CrLfLineEndings) {
  WinePrefix prefix;
  // A win64 file read through the default view, so Software\Vendor comes from its Wow6432Node
  // copy; the CR before each LF, also after a continuation backslash, must not reach names or
  // values.
  prefix.WriteSystem(
      "WINE REGISTRY Version 2\r\n"
      ";; All keys relative to \\\\Machine\r\n"
      "#arch=win64\r\n"
      "\r\n"
      "[Software\\\\Wow6432Node\\\\Vendor] 1700000000\r\n"
      "#time=1d9\r\n"
      "\"Path\"=\"C:\\\\x\"\r\n"
      "\"Count\"=dword:0000000a\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "@=\"default\"\r\n");
  const Registry registry(prefix.Folder());
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Path")->text, "C:\\x");
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Count")->dword, 10u);
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "Blob")->data, (Bytes{1, 2, 3}));
  EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor", "")->text, "default");
}

struct ViewCase {
  const char* label;
  RegistryRoot root;
  const char* key;
  RegistryView view;
  std::optional<std::string> expected;
};

const std::string kSystem64 =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software] 1\n"
    "\"Where\"=\"software 64\"\n"
    "[Software\\\\Vendor\\\\App] 1\n"
    "\"Where\"=\"64-bit\"\n"
    "[Software\\\\Vendor\\\\Only64] 1\n"
    "\"Where\"=\"64-bit only\"\n"
    "[Software\\\\Wow6432Node] 1\n"
    "\"Where\"=\"software 32\"\n"
    "[Software\\\\Wow6432Node\\\\Vendor\\\\App] 1\n"
    "\"Where\"=\"32-bit\"\n"
    "[Software\\\\Wow6432Node\\\\Vendor\\\\Only32] 1\n"
    "\"Where\"=\"32-bit only\"\n"
    "[System\\\\Setup] 1\n"
    "\"Where\"=\"system\"\n";

const std::string kUser =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Vendor\\\\App] 1\n"
    "\"Where\"=\"user\"\n";

TEST(RegistryTest, Win64PrefixRedirectsMachineSoftwareForThe32BitView) {
  WinePrefix prefix;
  prefix.WriteSystem(kSystem64);
  prefix.WriteUser(kUser);
  const Registry registry(prefix.Folder());
  // Redirection moves only the machine root's Software key and its subkeys: a path already naming
  // Wow6432Node is read as is in both views, SoftwareX is not moved, and current-user keys read
  // the same in both views.
  const std::vector<ViewCase> cases = {
      {"32-bit view reads Wow6432Node", HKLM, "Software\\Vendor\\App", View32, "32-bit"},
      {"64-bit view reads Software", HKLM, "Software\\Vendor\\App", View64, "64-bit"},
      {"32-bit view does not see 64-bit-only keys", HKLM, "SOFTWARE\\Vendor\\Only64", View32, std::nullopt},
      {"64-bit view does not see 32-bit-only keys", HKLM, "SOFTWARE\\Vendor\\Only32", View64, std::nullopt},
      {"Software itself is redirected", HKLM, "Software", View32, "software 32"},
      {"Software itself in the 64-bit view", HKLM, "Software", View64, "software 64"},
      {"Wow6432Node asked for directly is not doubled", HKLM, "Software\\Wow6432Node\\Vendor\\App", View32, "32-bit"},
      {"Wow6432Node from the 64-bit view", HKLM, "software\\wow6432node\\vendor\\app", View64, "32-bit"},
      {"a name that merely starts with Software", HKLM, "SoftwareX\\Vendor\\App", View32, std::nullopt},
      {"outside Software nothing moves", HKLM, "System\\Setup", View32, "system"},
      {"current user is not redirected", HKCU, "Software\\Vendor\\App", View32, "user"},
      {"current user in the 64-bit view", HKCU, "Software\\Vendor\\App", View64, "user"},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<RegistryValue> value = registry.GetValue(c.root, c.key, "Where", c.view);
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (value) {
      EXPECT_EQ(value->text, *c.expected);
    }
  }
}

TEST(RegistryTest, Win32PrefixHasOneView) {
  WinePrefix prefix;
  prefix.WriteSystem(std::string(kHeader32) +
                     "[Software\\\\Vendor\\\\App] 1\n"
                     "\"Where\"=\"plain\"\n");
  const Registry registry(prefix.Folder());
  // With #arch=win32 both views read the one tree.
  for (RegistryView view : {View32, View64}) {
    SCOPED_TRACE(static_cast<int>(view));
    EXPECT_EQ(registry.GetValue(HKLM, "Software\\Vendor\\App", "Where", view)->text, "plain");
  }
}

TEST(RegistryTest, FileWithoutArchLineIs64BitWhenItHasA32BitTree) {
  WinePrefix prefix;
  const std::string keys =
      "[Software\\\\Vendor] 1\n\"Where\"=\"64-bit\"\n"
      "[Software\\\\Wow6432Node\\\\Vendor] 1\n\"Where\"=\"32-bit\"\n";
  prefix.WriteSystem("WINE REGISTRY Version 2\n" + keys);
  // With no arch line, a Wow6432Node tree marks the file as 64-bit, so the default view reads the
  // 32-bit copy; an explicit win32 line overrides that, and the last file has no tree to redirect
  // to.
  EXPECT_EQ(Registry(prefix.Folder()).GetValue(HKLM, "Software\\Vendor", "Where")->text, "32-bit");
  prefix.WriteSystem("WINE REGISTRY Version 2\n#arch=win32\n" + keys);
  EXPECT_EQ(Registry(prefix.Folder()).GetValue(HKLM, "Software\\Vendor", "Where")->text, "64-bit");
  prefix.WriteSystem("WINE REGISTRY Version 2\n[Software\\\\Vendor] 1\n\"Where\"=\"only\"\n");
  EXPECT_EQ(Registry(prefix.Folder()).GetValue(HKLM, "Software\\Vendor", "Where")->text, "only");
}

TEST(RegistryTest, ChangedFileIsReadAgain) {
  WinePrefix prefix;
  const fs::path file = fs::path(prefix.Folder()) / "user.reg";
  // Built before user.reg is written, so the first lookup must find a file that did not exist at
  // construction.
  const Registry registry(prefix.Folder());
  prefix.WriteUser(std::string(kHeader32) + "[Software\\\\Vendor] 1\n\"Path\"=\"old\"\n");
  const auto written = fs::last_write_time(file);
  EXPECT_EQ(registry.GetValue(HKCU, "Software\\Vendor", "Path")->text, "old");

  // Same size, later time: only the time tells the versions apart.
  prefix.WriteUser(std::string(kHeader32) + "[Software\\\\Vendor] 1\n\"Path\"=\"new\"\n");
  fs::last_write_time(file, written + std::chrono::seconds(2));
  EXPECT_EQ(registry.GetValue(HKCU, "Software\\Vendor", "Path")->text, "new");

  fs::remove(file);
  // Once the file is gone, the earlier content is no longer returned.
  EXPECT_FALSE(registry.GetValue(HKCU, "Software\\Vendor", "Path"));
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // Saves any current value before changing it so the destructor can restore it; a null value
  // unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it had none.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so only one object restores each variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RegistryTest, PrefixComesFromTheEnvironment) {
  WinePrefix prefix;
  fs::create_directory(fs::path(prefix.Folder()) / ".wine");
  prefix.Write(".wine/user.reg", std::string(kHeader32) + "[Software\\\\Vendor] 1\n\"Path\"=\"home\"\n");
  {
    // With WINEPREFIX unset, the prefix is the .wine folder under HOME.
    ScopedEnv wine("WINEPREFIX", nullptr);
    ScopedEnv home("HOME", prefix.Folder().c_str());
    const Registry registry;
    EXPECT_EQ(registry.PrefixFolder(), prefix.Folder() + "/.wine");
    EXPECT_EQ(registry.GetValue(HKCU, "Software\\Vendor", "Path")->text, "home");
  }
  {
    // A set WINEPREFIX is used even though HOME points nowhere.
    ScopedEnv wine("WINEPREFIX", (prefix.Folder() + "/.wine").c_str());
    ScopedEnv home("HOME", "/nonexistent");
    EXPECT_EQ(Registry().GetValue(HKCU, "Software\\Vendor", "Path")->text, "home");
  }
  {
    // An empty WINEPREFIX with no HOME gives an empty prefix folder and no values.
    ScopedEnv wine("WINEPREFIX", "");
    ScopedEnv home("HOME", nullptr);
    const Registry registry;
    EXPECT_EQ(registry.PrefixFolder(), "");
    EXPECT_FALSE(registry.GetValue(HKCU, "Software\\Vendor", "Path"));
  }
}

// Readers share one registry while the file is replaced under them, as Wine
// replaces it (new file renamed over the old), so cached and fresh copies meet.
TEST(RegistryTest, ConcurrentLookupsWhileTheFileIsReplaced) {
  WinePrefix prefix;
  prefix.WriteSystem(kSystem64);
  prefix.WriteUser(kUser);
  const Registry registry(prefix.Folder());
  constexpr int kReaders = 3;
  // The main thread is the extra participant, so readers start together with the first
  // replacement.
  std::latch start(kReaders + 1);
  // Each thread counts in its own slot, so no shared counter needs a lock.
  std::vector<int> found(kReaders, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 100; ++i) {
        // Alternating roots keeps both files in use while only user.reg is replaced.
        const RegistryRoot root = (i + t) % 2 == 0 ? HKLM : HKCU;
        if (registry.GetValue(root, "Software\\Vendor\\App", "Where")) ++found[t];
      }
    });
  }
  const fs::path user = fs::path(prefix.Folder()) / "user.reg";
  const fs::path next = fs::path(prefix.Folder()) / "user.reg.new";
  start.arrive_and_wait();
  for (int version = 1; version <= 20; ++version) {
    // The full new file is written beside user.reg and renamed over it, so readers see either the
    // whole old file or the whole new one.
    std::ofstream(next, std::ios::binary | std::ios::trunc) << kUser << "\"Version\"=dword:" << version << "\n";
    // Each version gets a later time, so every replacement counts as a change.
    fs::last_write_time(next, fs::file_time_type::clock::now() + std::chrono::seconds(version));
    fs::rename(next, user);
  }
  for (std::thread& thread : threads) thread.join();
  // Every lookup must succeed, since the key exists in every version of both files.
  EXPECT_EQ(found, std::vector<int>(kReaders, 100));
}

// Random mixes of the format's own pieces and stray bytes: nothing may crash,
// and a good key written after the noise is still found.
TEST(RegistryTest, SurvivesRandomInput) {
  const std::vector<std::string> pieces = {
      "[",    "]",    "\"",       "\\",     "\\\\",   "@",        "=",           "\n",          "\r\n",
      " ",    "hex:", "hex(",     "str(",   "):",     "dword:",   ",",           "0",           "f",
      "ff,",  "\\x",  "\\xd83d",  "\\0",    "\\777",  "Software", "Wow6432Node", "#arch=win64", std::string(1, '\0'),
      "\xff", "\xc3", "\xe2\x82", "\\\n  ", "\\\r\n",
  };
  WinePrefix prefix;
  const Registry registry(prefix.Folder());
  // Fixed seed, so a failing round repeats on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::string text = "WINE REGISTRY Version 2\n";
    // Up to 399 pieces of noise come before the known key.
    const int count = static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    // Starts on a new line so the known key does not join the last line of noise.
    text += "\n[Software\\\\Known] 1\n\"Name\"=\"found\"\n";
    prefix.WriteSystem(text);
    fs::last_write_time(fs::path(prefix.Folder()) / "system.reg",
                        fs::file_time_type::clock::now() + std::chrono::seconds(round));
    // The 64-bit view is asked because the noise can hold #arch=win64 or a Wow6432Node key, which
    // would send the default view to the 32-bit tree; a win32 file has one view anyway.
    const std::optional<RegistryValue> known = registry.GetValue(HKLM, "Software\\Known", "Name", View64);
    ASSERT_TRUE(known.has_value()) << "round " << round;
    EXPECT_EQ(known->text, "found");
    // The results are ignored; these lookups only run the parsed noise through other paths to show
    // nothing crashes.
    registry.GetValue(HKLM, "Software", "");
    registry.GetValue(HKLM, "Software\\Wow6432Node", "Software");
  }
}

}  // namespace
