/*
 * Loads one launch list, edits its entries by splicing the file's own text and parsing it again,
 * and saves it through staged files. Load reads the file, or kNewFileText when there is none, and
 * Parse builds the pugixml tree whose node offsets point into text_; every edit finds its byte
 * range through those offsets, so text_ and the tree are kept in step and a failed splice restores
 * both. Saving takes two steps: PrepareSave keeps the old content in a ".bak" file and stages the
 * new text, then CommitSave replaces the file or DiscardSave drops the stage; Save does both.
 */
#include "registration/LaunchDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/paths.h"
#include "platform/staged_file.h"
#include "ui/ui.h"

// Parsed in place of a file that does not exist yet; fileExisted_ stays false, so the first save
// writes no backup.
const char CLaunchDocument::kNewFileText[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
    "\t<Descr>Launch</Descr>\n"
    "\t<Filename>EXE.XML</Filename>\n"
    "\t<Disabled>False</Disabled>\n"
    "\t<Launch.ManualLoad>False</Launch.ManualLoad>\n"
    "</SimBase.Document>\n";

namespace {

// Each entry is a child of the root with this name, told apart by the string value of its Name
// child.
constexpr char kEntryElement[] = "Launch.Addon";
constexpr char kNameElement[] = "Name";

// Launch lists are a few kilobytes; a file this large is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024 * 1024;

// Everything kept, nothing converted: text keeps its references and line
// ends, so that the tree's offsets are offsets into the file's bytes.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_doctype | pugi::parse_pi | pugi::parse_ws_pcdata;

// Only spaces, tabs and carriage returns; an empty view counts as blank, so the "\r" of a CRLF
// line end before the "\n" does too.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Where a node's markup begins in the text the tree was parsed from.
std::optional<std::size_t> NodeStart(pugi::xml_node node, std::string_view text) {
  // A negative offset means pugixml cannot place the node. Otherwise the node's opening characters
  // are stepped back over and must match the text: an element reported at 11 begins at 10 when
  // text_[10] is "<", else nullopt.
  const std::ptrdiff_t offset = node.offset_debug();
  if (offset < 0) return std::nullopt;
  std::string_view opening;
  switch (node.type()) {
    case pugi::node_element:
      opening = "<";
      break;
    case pugi::node_pi:
    case pugi::node_declaration:
      opening = "<?";
      break;
    case pugi::node_pcdata:
      opening = "";
      break;
    case pugi::node_cdata:
      opening = "<![CDATA[";
      break;
    case pugi::node_comment:
      opening = "<!--";
      break;
    default:
      return std::nullopt;
  }
  const auto position = static_cast<std::size_t>(offset);
  // Keeps the step back and the compare inside the text.
  if (position < opening.size() || position > text.size()) return std::nullopt;
  const std::size_t start = position - opening.size();
  if (!StartsWith(text, start, opening)) return std::nullopt;
  return start;
}

std::size_t LineStart(std::string_view text, std::size_t position) {
  // In "a\n  <X/>" position 4 has its line start at 2; anything on the first line starts at 0.
  if (position == 0) return 0;
  const std::size_t newline = text.find_last_of('\n', position - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// The text of an element and its descendants, references replaced, in the
// document's encoding; nullopt when a reference cannot be read.
std::optional<std::string> StringValue(pugi::xml_node node, LaunchListEncoding encoding) {
  // Character data goes through DecodeText, CDATA is taken as it stands, child elements add their
  // own values in order, and comments and processing instructions add nothing; one failing
  // DecodeText fails the whole value.
  std::string value;
  for (pugi::xml_node child : node.children()) {
    switch (child.type()) {
      case pugi::node_pcdata: {
        std::optional<std::string> text = DecodeText(child.value(), encoding);
        if (!text) return std::nullopt;
        value += *text;
        break;
      }
      case pugi::node_cdata:
        value += child.value();
        break;
      case pugi::node_element: {
        std::optional<std::string> text = StringValue(child, encoding);
        if (!text) return std::nullopt;
        value += *text;
        break;
      }
      default:
        break;
    }
  }
  return value;
}

// The position of the ">" that closes the start tag beginning at `start`.
std::optional<std::size_t> StartTagEnd(std::string_view text, std::size_t start) {
  // Quoted attribute values are skipped, so in <A b="x>y"> the result is the final ">", not the
  // one inside the quotes; a tag that never closes gives nullopt.
  char quote = 0;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

CLaunchDocument::CLaunchDocument(LaunchListLocation location, dialogs::Ui& ui)
    : location_(std::move(location)), ui_(ui) {
  // A folder that cannot be made shows up as a list that cannot be saved.
  if (!location_.folder.empty()) static_cast<void>(platform::CreateDirectories(location_.folder));
}

CLaunchDocument::~CLaunchDocument() = default;

bool CLaunchDocument::Load() {
  // State from an earlier load or save is cleared first, so a failed load leaves no tree: edits
  // then fail and PrepareSave refuses.
  root_ = pugi::xml_node();
  staged_.reset();
  committed_ = false;
  const std::string failure = "Error loading " + location_.fileName + " at line ";
  if (location_.filePath.empty()) {
    ShowError(failure + "0\nThe simulator's data folder cannot be found.");
    return false;
  }
  std::string content;
  bool found = false;
  std::string reason;
  if (!ReadFile(content, found, reason)) {
    ShowError(failure + "0\n" + reason);
    return false;
  }
  // A missing file starts from kNewFileText with loadedText_ empty.
  fileExisted_ = found;
  loadedText_ = found ? content : std::string();
  text_ = found ? std::move(content) : std::string(kNewFileText);

  ParseFailure parseFailure;
  if (!Parse(parseFailure)) {
    const std::size_t end = std::min(parseFailure.offset, text_.size());
    std::size_t line = 1;
    for (std::size_t i = 0; i < end; ++i) line += text_[i] == '\n' ? 1 : 0;
    ShowError(failure + std::to_string(line) + "\n" + parseFailure.reason);
    root_ = pugi::xml_node();
    return false;
  }
  return true;
}

bool CLaunchDocument::ReadFile(std::string& content, bool& found, std::string& reason) const {
  found = false;
  std::FILE* file = std::fopen(location_.filePath.c_str(), "rb");
  if (file == nullptr) {
    // A missing file is no error: true with found false, and Load starts a new list.
    if (errno == ENOENT) return true;
    reason = std::strerror(errno);
    return false;
  }
  char buffer[1 << 14];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    content.append(buffer, count);
    // Checked after each 16 KiB chunk, so at most one chunk past kMaxFileBytes is read before
    // giving up.
    if (content.size() > kMaxFileBytes) {
      std::fclose(file);
      reason = "The file is too large to be a launch list.";
      return false;
    }
  }
  const bool failed = std::ferror(file) != 0;
  // Taken before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return false;
  }
  found = true;
  return true;
}

bool CLaunchDocument::Parse(ParseFailure& failure) {
  root_ = pugi::xml_node();
  // Bytes past the end read as 0, so a file shorter than a mark cannot match it.
  const auto byte = [this](std::size_t i) { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u; };
  if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
    failure = {0, "The file is UTF-16 text; only 8-bit launch lists can be edited."};
    return false;
  }
  // XML has no NUL; the parser would stop there and leave the rest unchecked.
  if (const std::size_t nul = text_.find('\0'); nul != std::string::npos) {
    failure = {nul, "The file holds a NUL character."};
    return false;
  }
  // Parsed as UTF-8 whatever the declaration says; the declared encoding matters only through
  // encoding_, for DecodeText and EncodeText.
  const pugi::xml_parse_result result =
      document_.load_buffer(text_.data(), text_.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    failure = {static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), result.description()};
    return false;
  }
  // Comments and processing instructions may follow the root; a second element fails at its own
  // start, or at 0 when that cannot be found.
  pugi::xml_node second = document_.document_element().next_sibling();
  while (second && second.type() != pugi::node_element) second = second.next_sibling();
  if (second) {
    failure = {NodeStart(second, text_).value_or(0), "Only one top-level element is allowed."};
    return false;
  }
  root_ = document_.document_element();

  // A UTF-8 byte-order mark, or no declaration as the first node, means UTF-8; otherwise
  // EncodingFromDeclaration decides from the declaration's encoding attribute.
  const bool utf8Mark = byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
  const pugi::xml_node declaration = document_.first_child();
  const bool declared = declaration.type() == pugi::node_declaration;
  encoding_ = utf8Mark || !declared ? LaunchListEncoding::Utf8
                                    : EncodingFromDeclaration(declaration.attribute("encoding").value());
  return true;
}

pugi::xml_node CLaunchDocument::FindEntry(const std::string& name) const {
  if (!root_) return {};
  // Names are compared in the document's encoding, so a name that cannot be encoded matches
  // nothing; the first entry with any matching Name child wins.
  const std::optional<std::string> wanted = EncodeText(name, encoding_);
  if (!wanted) return {};
  for (pugi::xml_node entry : root_.children(kEntryElement)) {
    for (pugi::xml_node entryName : entry.children(kNameElement)) {
      if (StringValue(entryName, encoding_) == wanted) return entry;
    }
  }
  return {};
}

bool CLaunchDocument::RemoveEntry(const std::string& name) {
  const pugi::xml_node entry = FindEntry(name);
  // Nothing to remove counts as success, so AddEntry can call this first in every case.
  if (!entry) return true;
  const std::optional<std::size_t> start = NodeStart(entry, text_);
  std::optional<std::size_t> end;
  // The entry ends where its next sibling starts, usually the whitespace text after it that
  // parse_ws_pcdata keeps, or at the root's end tag when it is the last node.
  if (const pugi::xml_node next = entry.next_sibling()) {
    end = NodeStart(next, text_);
  } else if (std::size_t endTag = 0; FindRootEndTag(endTag)) {
    end = endTag;
  }
  if (!start || !end || *end < *start) return false;
  std::size_t begin = *start;
  std::size_t finish = *end;
  // An entry on lines of its own takes its indentation and line end along.
  const std::size_t lineStart = LineStart(text_, begin);
  const std::size_t lineEnd = text_.find('\n', finish);
  // For "\t<Launch.Addon>...</Launch.Addon>\r\n" the tab before and the "\r" after are blank, so
  // the cut runs from the tab through the "\n"; when other markup shares the line, only the
  // entry's own range goes.
  if (lineEnd != std::string::npos && IsBlank(std::string_view(text_).substr(lineStart, begin - lineStart)) &&
      IsBlank(std::string_view(text_).substr(finish, lineEnd - finish))) {
    begin = lineStart;
    finish = lineEnd + 1;
  }
  return Splice(begin, finish, "");
}

bool CLaunchDocument::AddEntry(const std::string& name, const std::string& path, bool disabled, bool manualLoad) {
  if (!root_) return false;
  // An entry of the same name goes first, so adding replaces rather than duplicates.
  if (!RemoveEntry(name)) return false;
  const std::optional<std::string> encodedName = EncodeText(name, encoding_);
  const std::optional<std::string> encodedPath = EncodeText(path, encoding_);
  if (!encodedName || !encodedPath) return false;

  // Any CRLF in the file makes new lines CRLF; otherwise they end with LF alone.
  const std::string lineEnd = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::string entry = EntryText(*encodedName, *encodedPath, disabled, manualLoad, IndentUnit(), lineEnd);
  if (std::size_t endTag = 0; FindRootEndTag(endTag)) {
    const std::size_t lineStart = LineStart(text_, endTag);
    // When only indentation precedes the end tag on its line, the entry goes in front of that line
    // and ends with its own line end, so the end tag keeps its indentation; otherwise, as in
    // "<R><X/></R>", a line end and the entry go right before "</R>".
    if (IsBlank(std::string_view(text_).substr(lineStart, endTag - lineStart))) {
      return Splice(lineStart, lineStart, entry);
    }
    return Splice(endTag, endTag, lineEnd + entry);
  }
  // A root without children may close itself: "<Root/>" opens up.
  const std::optional<std::size_t> start = NodeStart(root_, text_);
  // Only an empty root can close itself; a root with children whose end tag was not found is left
  // alone.
  if (root_.first_child() || !start) return false;
  // A plain value: GCC's optimiser takes the optional's value for possibly unset.
  const std::size_t tagEnd = StartTagEnd(text_, *start).value_or(0);
  // 0 stands for no ">", since a real one lies after start. For "<R/>" tagEnd is 3 with "/" at 2:
  // the splice replaces "/>" and yields "<R>", the entry, then "</R>" on a line of its own.
  if (tagEnd == 0 || text_[tagEnd - 1] != '/') return false;
  return Splice(tagEnd - 1, tagEnd + 1, ">" + lineEnd + entry + "</" + root_.name() + ">");
}

std::string CLaunchDocument::EntryText(const std::string& name, const std::string& path, bool disabled, bool manualLoad,
                                       const std::string& indent, const std::string& lineEnd) const {
  // Child elements are indented two units, the entry itself one; name and path go through
  // EscapeText.
  const std::string inner = indent + indent;
  std::string text = indent + "<" + kEntryElement + ">" + lineEnd;
  text += inner + "<Name>" + EscapeText(name) + "</Name>" + lineEnd;
  text += inner + "<Disabled>" + (disabled ? "True" : "False") + "</Disabled>" + lineEnd;
  text += inner + "<ManualLoad>" + (manualLoad ? "True" : "False") + "</ManualLoad>" + lineEnd;
  text += inner + "<CommandLine></CommandLine>" + lineEnd;
  text += inner + "<Path>" + EscapeText(path) + "</Path>" + lineEnd;
  text += indent + "</" + kEntryElement + ">" + lineEnd;
  return text;
}

// The indentation of the root's first child element when it starts a line of
// its own, else a tab as in a new file.
std::string CLaunchDocument::IndentUnit() const {
  // A first child written as "  <Descr>" on its own line gives two spaces; in "<R><Descr>" the
  // part of the line before it is not blank, so a tab is used.
  const pugi::xml_node first = root_.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
  const std::optional<std::size_t> start = first ? NodeStart(first, text_) : std::nullopt;
  if (start) {
    const std::size_t lineStart = LineStart(text_, *start);
    std::string indent = text_.substr(lineStart, *start - lineStart);
    if (!indent.empty() && indent.find_first_not_of(" \t") == std::string::npos) return indent;
  }
  return "\t";
}

// The root's end tag is the last "</" before whatever follows the root. A
// self-closing root has none: a "</" there lies in one of its attributes.
bool CLaunchDocument::FindRootEndTag(std::size_t& endTag) const {
  const std::optional<std::size_t> start = NodeStart(root_, text_);
  if (!start) return false;
  const std::optional<std::size_t> startTagEnd = StartTagEnd(text_, *start);
  // A start tag ending in "/>" means a self-closing root, which has no end tag.
  if (!startTagEnd || text_[*startTagEnd - 1] == '/') return false;
  std::size_t limit = text_.size();
  // The search stops before whatever node follows the root, so a "</" in a trailing comment is not
  // taken.
  if (const pugi::xml_node next = root_.next_sibling()) {
    const std::optional<std::size_t> nextStart = NodeStart(next, text_);
    if (!nextStart) return false;
    limit = *nextStart;
  }
  // Keeps limit - 2 from wrapping. In "<R></R><!--c-->" the comment starts at 7 and rfind from 5
  // finds the end tag at 3.
  if (limit < 2) return false;
  const std::size_t found = text_.rfind("</", limit - 2);
  if (found == std::string::npos || found <= *start) return false;
  endTag = found;
  return true;
}

// Replaces text_[begin, end) and parses the result; on failure the document
// stays as it was.
bool CLaunchDocument::Splice(std::size_t begin, std::size_t end, const std::string& replacement) {
  // The whole text is copied so a failed parse can restore it; callers pass begin <= end <=
  // text_.size().
  std::string previous = text_;
  text_.replace(begin, end - begin, replacement);
  ParseFailure failure;
  if (Parse(failure)) return true;
  text_ = std::move(previous);
  // Parse cleared root_ and the failed load replaced the tree, so the restored text is parsed
  // again to bring both back.
  Parse(failure);  // the text that parsed before
  return false;
}

bool CLaunchDocument::Save() {
  if (!PrepareSave()) return false;
  return CommitSave();
}

bool CLaunchDocument::PrepareSave() {
  staged_.reset();
  if (!root_) return false;
  std::string error;
  const std::string backupPath = location_.filePath + ".bak";
  // Only a changed existing file gets a backup, holding loadedText_, the content last read or
  // saved; otherwise any leftovers at the backup path are handed to RemoveLeftovers.
  if (fileExisted_ && text_ != loadedText_) {
    // The old content is as private as the file was.
    platform::StagedFile backup(backupPath, location_.filePath);
    // The backup is committed before the new text is staged, so the old content is on disk before
    // the file can be replaced.
    if (!backup.Write(loadedText_, error) || !backup.Commit(error)) {
      ShowError("Unable to save " + location_.filePath + "\nIts old content cannot be kept in " + backupPath + ": " +
                error);
      return false;
    }
  } else {
    platform::StagedFile::RemoveLeftovers(backupPath);
  }
  auto staged = std::make_unique<platform::StagedFile>(location_.filePath);
  if (!staged->Write(text_, error)) {
    ShowError("Unable to save " + location_.filePath + "\n" + error);
    return false;
  }
  // The staged file waits here for CommitSave or DiscardSave.
  staged_ = std::move(staged);
  return true;
}

bool CLaunchDocument::CommitSave() {
  if (!staged_) return false;
  std::string error;
  const bool committed = staged_->Commit(error);
  // Dropped whether or not the commit succeeded, so after a failure a new PrepareSave is needed.
  staged_.reset();
  if (!committed) {
    ShowError("Unable to save " + location_.filePath + "\n" + error);
    return false;
  }
  // The saved text becomes the base for the next save's backup check.
  loadedText_ = text_;
  fileExisted_ = true;
  committed_ = true;
  return true;
}

// A backup committed by PrepareSave stays where it is.
void CLaunchDocument::DiscardSave() { staged_.reset(); }

void CLaunchDocument::ShowError(const std::string& text) const {
  ui_.MessageBox(text, location_.caption, dialogs::MessageButtons::Ok, dialogs::MessageIcon::Error);
}
