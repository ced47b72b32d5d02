// One simulator's add-on launch list ("EXE.XML"): read, our entry found,
// added or removed, and written back.
//
// The file belongs to the simulator and to every other add-on in it, so the
// document is kept as the bytes that were read and edited in place: only the
// text of the entry that is added or removed changes; other entries, comments,
// their order, their line ends and their Windows-1252 characters stay byte for
// byte. The parsed tree (pugixml) is rebuilt after each edit and serves to
// check the file and to find entries.
#pragma once
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "registration/LaunchListText.h"
#include "registration/SimulatorDiscovery.h"

namespace platform {
class StagedFile;
}  // namespace platform
namespace dialogs {
class Ui;
}  // namespace dialogs

class CLaunchDocument {
 public:
  // What a missing launch list starts as.
  static const char kNewFileText[];

  // Creates the list's folder with its parents (a failure shows up when the
  // file is read or saved).
  CLaunchDocument(LaunchListLocation location, dialogs::Ui& ui);
  ~CLaunchDocument();
  CLaunchDocument(const CLaunchDocument&) = delete;
  CLaunchDocument& operator=(const CLaunchDocument&) = delete;

  // Reads the file; a missing file becomes the new-file text. A file that
  // cannot be read or parsed shows a message box naming the file, the line
  // and the reason, and returns false.
  bool Load();

  // The first `Launch.Addon` child of the root whose `Name` text is `name`
  // exactly (letter case counts), or an empty node.
  pugi::xml_node FindEntry(const std::string& name) const;

  // Removes the first entry of that name, if there is one. False only when
  // the document is not loaded or could not be edited.
  bool RemoveEntry(const std::string& name);

  // Removes the first entry of the name and appends a new one as the root's
  // last child: Name, Disabled, ManualLoad, CommandLine (empty), Path. False
  // when the document is not loaded, or the name or path cannot be written in
  // the file's encoding.
  bool AddEntry(const std::string& name, const std::string& path, bool disabled, bool manualLoad);

  // Writes the document over the file (PrepareSave, then CommitSave).
  bool Save();

  // Saving in two steps, so that several lists are replaced together or not
  // at all. PrepareSave keeps the old content as "EXE.XML.bak" when the
  // document changed, and writes the new content beside the file, both with
  // the file's permissions;
  // CommitSave puts it in place. Each shows a message box naming the file when
  // it fails. DiscardSave drops what PrepareSave wrote.
  bool PrepareSave();
  bool CommitSave();
  void DiscardSave();
  // True once CommitSave has put this load's content in place.
  bool Committed() const { return committed_; }

  const LaunchListLocation& Location() const { return location_; }
  // The document's bytes as they would be saved.
  const std::string& Text() const { return text_; }

 private:
  struct ParseFailure {
    std::size_t offset = 0;
    std::string reason;
  };

  bool Parse(ParseFailure& failure);
  bool ReadFile(std::string& content, bool& found, std::string& reason) const;
  bool Splice(std::size_t begin, std::size_t end, const std::string& replacement);
  bool FindRootEndTag(std::size_t& endTag) const;
  std::string EntryText(const std::string& name, const std::string& path, bool disabled, bool manualLoad,
                        const std::string& indent, const std::string& lineEnd) const;
  std::string IndentUnit() const;
  void ShowError(const std::string& text) const;

  LaunchListLocation location_;
  dialogs::Ui& ui_;
  pugi::xml_document document_;
  pugi::xml_node root_;
  LaunchListEncoding encoding_ = LaunchListEncoding::Utf8;
  std::string text_;        // the document as it stands
  std::string loadedText_;  // the file as it was read
  bool fileExisted_ = false;
  bool committed_ = false;
  std::unique_ptr<platform::StagedFile> staged_;
};
