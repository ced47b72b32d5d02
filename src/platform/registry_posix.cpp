// Wine's text registry files: read once per file version, indexed by key, and
// the values of one key decoded only when that key is asked for.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/registry.h"
#include "text/text.h"
#include "text/unicode.h"

namespace platform {

namespace {

// Registry files are tens of MB; far larger ones are not registry files.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{512} * 1024 * 1024;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// Blanks within a line of a registry file (a line feed ends the line).
constexpr std::string_view kBlanks = " \t\r\f\v";

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

std::string_view TrimLeft(std::string_view line) { return text::TrimLeft(line, kBlanks); }
std::string_view TrimRight(std::string_view line) { return text::TrimRight(line, kBlanks); }

// Lower case, components joined by one backslash, empty components dropped:
// the form in which key paths are compared.
std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out += text::ToLower(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

// True when normalized `path` is `key` or lies below it.
bool IsKeyOrBelow(std::string_view path, std::string_view key) {
  return path.starts_with(key) && (path.size() == key.size() || path[key.size()] == '\\');
}

// ---- text encodings ----

// Wine writes every non-ASCII character as an escape; a hand-edited file may
// still hold raw bytes. A valid UTF-8 sequence is read as such, any other byte
// as the character of the same number. Returns the bytes consumed.
std::size_t AppendRawCharacter(std::string_view line, std::size_t pos, std::u16string& out) {
  std::size_t next = pos;
  if (const auto cp = text::NextUtf8(line, next)) {
    text::AppendUtf16(*cp, out);
    return next - pos;
  }
  out += static_cast<char16_t>(static_cast<unsigned char>(line[pos]));
  return 1;
}

// Reads an escaped name or string from `pos` (just past its opening
// character) to the unescaped `endChar`, leaving `pos` just past it. The
// escapes are those Wine writes: \a \b \e \f \n \r \t \v, \x with up to four
// hex digits (one UTF-16 unit), up to three octal digits, and a backslash
// before any other character for that character. False when `endChar` never
// comes.
bool ParseEscaped(std::string_view text, std::size_t& pos, char endChar, std::u16string& out) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == endChar) {
      ++pos;
      return true;
    }
    if (c != '\\') {
      pos += AppendRawCharacter(text, pos, out);
      continue;
    }
    if (++pos >= text.size()) return false;
    const char escaped = text[pos++];
    switch (escaped) {
      case 'a':
        out += u'\a';
        break;
      case 'b':
        out += u'\b';
        break;
      case 'e':
        out += char16_t{0x1B};
        break;
      case 'f':
        out += u'\f';
        break;
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case 'v':
        out += u'\v';
        break;
      case 'x': {
        if (pos >= text.size() || !IsHexDigit(text[pos])) {
          out += u'x';
          break;
        }
        unsigned value = 0;
        for (int digits = 0; digits < 4 && pos < text.size() && IsHexDigit(text[pos]); ++digits) {
          value = value * 16 + HexDigitValue(text[pos++]);
        }
        out += static_cast<char16_t>(value);
        break;
      }
      default:
        if (escaped >= '0' && escaped <= '7') {
          unsigned value = static_cast<unsigned>(escaped - '0');
          for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++digits) {
            value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
          }
          out += static_cast<char16_t>(value);
        } else {
          --pos;  // the character itself, read raw (it may start a UTF-8 sequence)
          pos += AppendRawCharacter(text, pos, out);
        }
        break;
    }
  }
  return false;
}

// ---- value data ----

// "01,02, 0a": one or two hex digits per byte, commas and blanks between.
bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return true;
    if (!IsHexDigit(text[pos])) return false;
    unsigned value = HexDigitValue(text[pos++]);
    if (pos < text.size() && IsHexDigit(text[pos])) value = value * 16 + HexDigitValue(text[pos++]);
    if (pos < text.size() && IsHexDigit(text[pos])) return false;
    out.push_back(static_cast<std::uint8_t>(value));
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == ',') ++pos;
  }
}

// "(N):" after "hex" or "str": the type number in hex. Leaves `pos` after ':'.
bool ParseTypeCode(std::string_view text, std::size_t& pos, std::uint32_t& typeCode) {
  if (pos >= text.size() || text[pos] != '(') return false;
  ++pos;
  std::uint32_t value = 0;
  int digits = 0;
  for (; pos < text.size() && IsHexDigit(text[pos]); ++pos, ++digits) {
    if (digits == 8) return false;
    value = value * 16 + HexDigitValue(text[pos]);
  }
  if (digits == 0 || pos + 1 >= text.size() || text[pos] != ')' || text[pos + 1] != ':') return false;
  pos += 2;
  typeCode = value;
  return true;
}

RegistryValue MakeValue(std::uint32_t typeCode, std::vector<std::uint8_t> bytes) {
  RegistryValue value;
  value.typeCode = typeCode;
  switch (typeCode) {
    case kRegSz:
    case kRegExpandSz: {
      value.type = typeCode == kRegSz ? RegistryType::String : RegistryType::ExpandString;
      std::u16string units = text::Utf16FromLittleEndian(bytes);
      units.resize(std::min(units.size(), units.find(u'\0')));
      value.text = text::Utf16ToUtf8(units);
      break;
    }
    case kRegMultiSz: {
      value.type = RegistryType::MultiString;
      std::u16string units = text::Utf16FromLittleEndian(bytes);
      if (!units.empty() && units.back() == u'\0') units.pop_back();
      value.text = text::Utf16ToUtf8(units);
      break;
    }
    case kRegDword:
      if (bytes.size() == 4) {
        value.type = RegistryType::Dword;
        value.dword = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        value.text = std::to_string(value.dword);
      } else {
        value.type = RegistryType::Other;
      }
      break;
    case kRegBinary:
      value.type = RegistryType::Binary;
      break;
    default:
      value.type = RegistryType::Other;
      break;
  }
  value.data = std::move(bytes);
  return value;
}

// The part after '=' of a value line.
std::optional<RegistryValue> ParseValueData(std::string_view text) {
  text = text::Trim(text, kBlanks);
  std::size_t pos = 0;
  std::uint32_t typeCode = kRegSz;
  bool isString = false;
  if (text.starts_with("\"")) {
    pos = 1;
    isString = true;
  } else if (text.starts_with("str:\"")) {
    pos = 5;
    isString = true;
  } else if (text.starts_with("str(")) {
    pos = 3;
    if (!ParseTypeCode(text, pos, typeCode) || pos >= text.size() || text[pos] != '"') return std::nullopt;
    ++pos;
    isString = true;
  }
  if (isString) {
    std::u16string units;
    if (!ParseEscaped(text, pos, '"', units) || pos != text.size()) return std::nullopt;
    units += u'\0';
    return MakeValue(typeCode, text::Utf16ToLittleEndian(units));
  }
  if (text.starts_with("dword:")) {
    const std::string_view digits = text.substr(6);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t dword = 0;
    for (char c : digits) {
      if (!IsHexDigit(c)) return std::nullopt;
      dword = dword * 16 + HexDigitValue(c);
    }
    return MakeValue(kRegDword,
                     {static_cast<std::uint8_t>(dword & 0xFF), static_cast<std::uint8_t>((dword >> 8) & 0xFF),
                      static_cast<std::uint8_t>((dword >> 16) & 0xFF), static_cast<std::uint8_t>(dword >> 24)});
  }
  if (text.starts_with("hex:")) {
    pos = 4;
    typeCode = kRegBinary;
  } else if (text.starts_with("hex(")) {
    pos = 3;
    if (!ParseTypeCode(text, pos, typeCode)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (!ParseHexBytes(text.substr(pos), bytes)) return std::nullopt;
  return MakeValue(typeCode, std::move(bytes));
}

// A value line: its name (lower case, empty for the default value, "@") and
// where its data starts. False for anything else.
bool ParseValueName(std::string_view line, std::string& lowerName, std::size_t& dataStart) {
  std::size_t pos = 0;
  if (line.empty()) return false;
  if (line[0] == '@') {
    pos = 1;
    lowerName.clear();
  } else if (line[0] == '"') {
    pos = 1;
    std::u16string units;
    if (!ParseEscaped(line, pos, '"', units)) return false;
    lowerName = text::ToLower(text::Utf16ToUtf8(units));
  } else {
    return false;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '=') return false;
  dataStart = pos + 1;
  return true;
}

// The normalized path of a key line "[Software\\Wine] 1234567890", or nullopt
// when the line is not a well-formed key line.
std::optional<std::string> ParseKeyLine(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  std::size_t pos = 1;
  std::u16string units;
  if (!ParseEscaped(line, pos, ']', units)) return std::nullopt;
  return NormalizeKeyPath(text::Utf16ToUtf8(units));
}

// ---- lines ----

// Logical lines of a registry file: one physical line without its LF or CR LF
// and without leading blanks; a value line ending in a backslash continues on
// the next line when that one holds hex data, as Wine wraps long hex values.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }

  // The view stays valid until the next call.
  std::string_view Next() {
    std::string_view line = TrimLeft(TakePhysical());
    const bool isValue = !line.empty() && (line[0] == '"' || line[0] == '@');
    if (!isValue || !EndsInContinuation(line) || !NextIsHexContinuation()) return line;
    joined_.assign(line);
    do {
      while (IsBlank(joined_.back())) joined_.pop_back();
      joined_.pop_back();  // the backslash
      joined_ += TrimLeft(TakePhysical());
    } while (EndsInContinuation(joined_) && NextIsHexContinuation());
    return joined_;
  }

 private:
  static bool EndsInContinuation(std::string_view line) {
    line = TrimRight(line);
    return !line.empty() && line.back() == '\\';
  }

  bool NextIsHexContinuation() const {
    std::size_t pos = pos_;
    while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t')) ++pos;
    return pos < text_.size() && IsHexDigit(text_[pos]);
  }

  std::string_view TakePhysical() {
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string joined_;
};

// ---- one file ----

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One registry file held in memory with the body of every key located.
struct ParsedFile {
  std::string content;
  // Normalized key path -> the bodies (value lines) of its key lines; a key
  // written twice has two.
  std::unordered_map<std::string, std::vector<Range>> keys;
  bool win64 = false;
};

bool IsRegistryHeader(std::string_view line) {
  constexpr std::string_view kHeader = "WINE REGISTRY Version ";
  if (!line.starts_with(kHeader)) return false;
  line.remove_prefix(kHeader.size());
  return !line.empty() && line[0] == '2' && (line.size() == 1 || !(line[1] >= '0' && line[1] <= '9'));
}

std::shared_ptr<const ParsedFile> ParseFile(std::string content) {
  auto file = std::make_shared<ParsedFile>();
  file->content = std::move(content);
  LineReader reader(file->content);
  if (!IsRegistryHeader(reader.Next())) return nullptr;

  std::optional<bool> archLine;
  bool hasWow6432Node = false;
  std::vector<Range>* currentBodies = nullptr;
  std::size_t bodyBegin = 0;
  auto closeBody = [&](std::size_t end) {
    if (currentBodies != nullptr && end > bodyBegin) currentBodies->push_back({bodyBegin, end});
    currentBodies = nullptr;
  };
  while (!reader.AtEnd()) {
    const std::size_t lineStart = reader.Position();
    const std::string_view line = reader.Next();
    if (line.empty()) continue;
    if (line[0] == '[') {
      closeBody(lineStart);
      // A key line that cannot be read takes its values with it, rather than
      // lending them to the key before.
      if (std::optional<std::string> path = ParseKeyLine(line)) {
        if (IsKeyOrBelow(*path, "software\\wow6432node")) hasWow6432Node = true;
        currentBodies = &file->keys[*path];
        bodyBegin = reader.Position();
      }
    } else if (line.starts_with("#arch=")) {
      const std::string_view arch = TrimRight(line.substr(6));
      if (arch == "win64") archLine = true;
      if (arch == "win32") archLine = false;
    }
  }
  closeBody(file->content.size());
  // Files older than the #arch line: a 64-bit prefix is one with a 32-bit tree.
  file->win64 = archLine.value_or(hasWow6432Node);
  return file;
}

std::optional<RegistryValue> FindValue(const ParsedFile& file, const std::string& keyPath,
                                       const std::string& lowerValueName) {
  const auto key = file.keys.find(keyPath);
  if (key == file.keys.end()) return std::nullopt;
  std::optional<RegistryValue> found;
  std::string name;
  for (const Range& body : key->second) {
    LineReader reader(std::string_view(file.content).substr(body.begin, body.end - body.begin));
    while (!reader.AtEnd()) {
      const std::string_view line = reader.Next();
      std::size_t dataStart = 0;
      if (!ParseValueName(line, name, dataStart) || name != lowerValueName) continue;
      // A later copy replaces an earlier one, as when the file is loaded.
      if (std::optional<RegistryValue> value = ParseValueData(line.substr(dataStart))) found = std::move(value);
    }
  }
  return found;
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string PrefixFromEnvironment() {
  std::string prefix = EnvironmentVariable("WINEPREFIX");
  if (!prefix.empty()) return prefix;
  const std::string home = EnvironmentVariable("HOME");
  if (home.empty()) return {};
  return home + (home.back() == '/' ? ".wine" : "/.wine");
}

}  // namespace

// Parsed files by path, each kept while its modification time and size stay
// the same. Parsed files are immutable, so lookups read them unlocked.
class RegistryFileCache {
 public:
  std::shared_ptr<const ParsedFile> Get(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return Forget(path);
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxFileBytes) return Forget(path);
    const fs::file_time_type modified = fs::last_write_time(path, error);
    if (error) return Forget(path);
    {
      std::lock_guard lock(mutex_);
      const auto entry = files_.find(path);
      if (entry != files_.end() && entry->second.size == size && entry->second.modified == modified) {
        return entry->second.file;
      }
    }
    // Read outside the lock; two threads may both read a changed file, and
    // either result is current.
    std::shared_ptr<const ParsedFile> file = Load(path, size);
    std::lock_guard lock(mutex_);
    files_[path] = Entry{size, modified, file};
    return file;
  }

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::shared_ptr<const ParsedFile> file;
  };

  std::shared_ptr<const ParsedFile> Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
    return nullptr;
  }

  static std::shared_ptr<const ParsedFile> Load(const std::string& path, std::uintmax_t expectedSize) {
    try {
      std::ifstream in(path, std::ios::binary);
      if (!in) return nullptr;
      std::string content;
      content.reserve(static_cast<std::size_t>(expectedSize));
      char buffer[1 << 16];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxFileBytes) return nullptr;
      }
      return ParseFile(std::move(content));
    } catch (const std::exception&) {
      return nullptr;  // out of memory: as unreadable
    }
  }

  std::mutex mutex_;
  std::map<std::string, Entry> files_;
};

Registry::Registry() : Registry(PrefixFromEnvironment()) {}

Registry::Registry(std::string prefixFolder)
    : prefix_(std::move(prefixFolder)), cache_(std::make_shared<RegistryFileCache>()) {}

std::optional<RegistryValue> Registry::GetValue(RegistryRoot root, const std::string& key, const std::string& valueName,
                                                RegistryView view) const {
  if (prefix_.empty() || !cache_) return std::nullopt;
  const char* fileName = root == RegistryRoot::CurrentUser ? "user.reg" : "system.reg";
  const std::string path = prefix_ + (prefix_.back() == '/' ? "" : "/") + fileName;
  const std::shared_ptr<const ParsedFile> file = cache_->Get(path);
  if (!file) return std::nullopt;

  std::string keyPath = NormalizeKeyPath(key);
  const bool redirect = root == RegistryRoot::LocalMachine && view == RegistryView::Default && file->win64;
  // A 32-bit process on a 64-bit system sees the machine's Software tree
  // through Wow6432Node.
  if (redirect && IsKeyOrBelow(keyPath, "software") && !IsKeyOrBelow(keyPath, "software\\wow6432node")) {
    keyPath.insert(std::string_view("software").size(), "\\wow6432node");
  }
  return FindValue(*file, keyPath, text::ToLower(valueName));
}

}  // namespace platform
