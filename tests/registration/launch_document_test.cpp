/*
 * Tests CLaunchDocument, which loads one simulator's launch list, edits add-on entries by name and
 * writes the list back. Each test gets a location inside a temporary folder from the fixture and
 * writes raw bytes with WriteList. It then calls Load, FindEntry, AddEntry, RemoveEntry and Save
 * (or PrepareSave and DiscardSave) in that order, and compares Text() or the file's bytes with
 * exact strings. Edits and saves only work after a successful Load. Error boxes go to a
 * ScriptedUi, so tests can count them and check their text, caption and icon.
 */
#include "registration/LaunchDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/read_file.h"
#include "test_support/scripted_ui.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The name most tests register. FindEntry must match this exact text.
constexpr char kName[] = "Zelnora Ethernet Radios";
// The path stored in our entry. The doubled backslashes are C++ escapes, so the file holds single
// ones.
constexpr char kPath[] = "Z:\\opt\\zelnora\\ZelnoraEthernetSimConnect";
// Every error box must carry this caption, because Location() passes it through unchanged.
constexpr char kCaption[] = "SimConnect Module Update - FSX";

// Our entry as AddEntry writes it into a tab-indented file with LF line ends.
std::string OurEntry(const std::string& path = kPath, const std::string& name = kName) {
  // The child order Name, Disabled, ManualLoad, CommandLine, Path, one tab deeper than the entry,
  // is what AddEntry(name, path, false, false) produces in a tab-indented file.
  return "\t<Launch.Addon>\n"
         "\t\t<Name>" +
         name +
         "</Name>\n"
         "\t\t<Disabled>False</Disabled>\n"
         "\t\t<ManualLoad>False</ManualLoad>\n"
         "\t\t<CommandLine></CommandLine>\n"
         "\t\t<Path>" +
         path +
         "</Path>\n"
         "\t</Launch.Addon>\n";
}

// A minimal foreign entry with only Name and Path. It shows that entries AddEntry did not write
// are kept as they are.
std::string OtherEntry(const std::string& name, const std::string& path) {
  return "\t<Launch.Addon>\n\t\t<Name>" + name + "</Name>\n\t\t<Path>" + path + "</Path>\n\t</Launch.Addon>\n";
}

// Declaration, root start tag and Descr line. kHead + entries + kTail makes a whole file whose
// entries sit one tab in.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
    "\t<Descr>Launch</Descr>\n";
const std::string kTail = "</SimBase.Document>\n";

// Each test gets a fresh TempDir and a ScriptedUi that records message boxes instead of showing
// them.
class LaunchDocumentTest : public ::testing::Test {
 protected:
  // Builds a new location on each call, so a test can copy and alter it. filePath is folder +
  // "/EXE.XML" inside the temporary folder.
  LaunchListLocation Location() const {
    LaunchListLocation location;
    location.kind = SimulatorKind::FlightSimulatorX;
    location.folder = dir.File("Microsoft/FSX");
    location.fileName = "EXE.XML";
    location.filePath = location.folder + "/EXE.XML";
    location.caption = kCaption;
    return location;
  }
  std::string FilePath() const { return Location().filePath; }
  // Binary mode and truncation make the file hold exactly these bytes, CR LF and NUL included, and
  // replace the previous case's content.
  void WriteList(const std::string& content) const {
    fs::create_directories(Location().folder);
    std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << content;
  }
  std::string ReadList() const { return test_support::ReadFile(FilePath()); }
  // Sorted file names in the list's folder. Used to show that no backup appears when there was
  // nothing to keep and that no temporary file outlives a save.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Location().folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TempDir dir;
  test_support::ScriptedUi ui;
};

// Constructing the document already creates the folder. Loading a missing file yields kNewFileText
// instead of an error, and removing an absent name still returns true.
TEST_F(LaunchDocumentTest, MissingFileBecomesTheNewFileTextInACreatedFolder) {
  CLaunchDocument document(Location(), ui);
  EXPECT_TRUE(fs::is_directory(Location().folder));
  ASSERT_TRUE(document.Load());
  EXPECT_EQ(document.Text(), CLaunchDocument::kNewFileText);
  EXPECT_FALSE(document.FindEntry(kName));
  EXPECT_TRUE(document.RemoveEntry(kName));
  ASSERT_TRUE(document.Save());
  // Spells out kNewFileText as saved. The declaration and root start tag share one line, and the
  // root already holds Filename, Disabled and Launch.ManualLoad.
  EXPECT_EQ(ReadList(),
            "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><SimBase.Document Type=\"Launch\" version=\"1,0\">\n"
            "\t<Descr>Launch</Descr>\n"
            "\t<Filename>EXE.XML</Filename>\n"
            "\t<Disabled>False</Disabled>\n"
            "\t<Launch.ManualLoad>False</Launch.ManualLoad>\n"
            "</SimBase.Document>\n");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"EXE.XML"});  // nothing to back up, nothing left over
  // A missing file is not an error, so no box is shown.
  EXPECT_TRUE(ui.Boxes().empty());
}

// Registers twice in a row on one file. The first run appends our entry after the existing one.
// The second run takes it out and appends it again as the last child, so both runs leave the same
// bytes.
TEST_F(LaunchDocumentTest, AddedEntryIsTheRootsLastChildAndRegisteringTwiceLeavesOne) {
  const std::string other = OtherEntry("Other", "C:\\other.exe");
  WriteList(kHead + other + kTail);
  for (int run = 0; run < 2; ++run) {
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load());
    ASSERT_TRUE(document.AddEntry(kName, kPath, false, false));
    ASSERT_TRUE(document.Save());
    EXPECT_EQ(ReadList(), kHead + other + OurEntry() + kTail) << run;
  }
  // The first run kept what it replaced; the second changed nothing.
  EXPECT_EQ(test_support::ReadFile(FilePath() + ".bak"), kHead + other + kTail);
}

// With two entries of the name, FindEntry returns the first in document order, and both AddEntry
// and RemoveEntry take out only that first one. Each block rewrites the original file, so both
// start from the same text.
TEST_F(LaunchDocumentTest, TwoEntriesOfTheName) {
  const std::string first = OtherEntry(kName, "C:\\first.exe");
  const std::string between = OtherEntry("Other", "C:\\other.exe");
  const std::string second = OtherEntry(kName, "C:\\second.exe");
  const std::string original = kHead + first + between + second + kTail;
  {
    WriteList(original);
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load());
    // The first entry's Path value shows that the search follows document order.
    EXPECT_EQ(std::string(document.FindEntry(kName).child("Path").child_value()), "C:\\first.exe");
    // Registering replaces the first only: two remain.
    ASSERT_TRUE(document.AddEntry(kName, kPath, false, false));
    // The first entry disappears together with its line end. Ours follows the second entry,
    // directly before the root end tag.
    EXPECT_EQ(document.Text(), kHead + between + second + OurEntry() + kTail);
  }
  {
    WriteList(original);
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load());
    ASSERT_TRUE(document.RemoveEntry(kName));
    EXPECT_EQ(document.Text(), kHead + between + second + kTail);
  }
}

// Matching compares the Name's decoded text with the given string byte for byte. Letter case, a
// trailing blank or a mere prefix fail. Character references, CDATA and text split by a comment
// decode to the same value and match. An undefined entity makes the entry fail to match, although
// Load still succeeds.
TEST_F(LaunchDocumentTest, NameMatchesExactly) {
  struct NameCase {
    const char* label;
    std::string nameElement;  // as stored in the file
    bool found;
  };
  const std::vector<NameCase> cases = {
      {"same text", "<Name>Zelnora Ethernet Radios</Name>", true},
      {"other letter case", "<Name>zelnora ethernet radios</Name>", false},
      {"trailing blank", "<Name>Zelnora Ethernet Radios </Name>", false},
      {"a prefix of it", "<Name>Zelnora Ethernet</Name>", false},
      {"character reference", "<Name>Zelnora&#32;Ethernet&#x20;Radios</Name>", true},
      {"CDATA section", "<Name><![CDATA[Zelnora Ethernet Radios]]></Name>", true},
      {"text split by a comment", "<Name>Zelnora Ethernet<!-- x --> Radios</Name>", true},
      {"undefined entity", "<Name>Zelnora&nbsp;Ethernet Radios</Name>", false},
  };
  for (const NameCase& c : cases) {
    // Each case puts the Name element inside one Launch.Addon on a single line and rewrites the
    // whole file, so cases cannot affect each other.
    WriteList(kHead + "\t<Launch.Addon>" + c.nameElement + "</Launch.Addon>\n" + kTail);
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load()) << c.label;
    EXPECT_EQ(static_cast<bool>(document.FindEntry(kName)), c.found) << c.label;
  }
}

// Neither an entry nested inside another element nor one whose element name differs only in letter
// case is found. Only direct root children named exactly Launch.Addon count.
TEST_F(LaunchDocumentTest, OnlyTheRootsOwnEntriesCount) {
  WriteList(kHead + "\t<Group>\n" + OtherEntry(kName, "C:\\nested.exe") + "\t</Group>\n" +
            "\t<Launch.addon><Name>Zelnora Ethernet Radios</Name></Launch.addon>\n" + kTail);
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  EXPECT_FALSE(document.FindEntry(kName));
}

// Names containing quotes, an apostrophe, an ampersand, angle brackets, a CDATA end marker,
// brackets, a bar and slashes are added, found and removed again. Finding "Radio" but not "Radio
// \"B\"" shows that the names do not blur into one another.
TEST_F(LaunchDocumentTest, NamesWithMarkupCharactersAreWrittenEscapedAndFoundAgain) {
  const std::vector<std::string> names = {"Radio \"A\"", "Radio's", "R&D <test>", "]]> end", "a\"]|//x"};
  WriteList(kHead + OtherEntry("Radio", "C:\\radio.exe") + kTail);
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  for (const std::string& name : names) ASSERT_TRUE(document.AddEntry(name, "C:\\a&b.exe", false, false)) << name;
  for (const std::string& name : names) EXPECT_TRUE(document.FindEntry(name)) << name;
  EXPECT_TRUE(document.FindEntry("Radio"));
  EXPECT_FALSE(document.FindEntry("Radio \"B\""));
  // &, < and > come out escaped in both Name and Path, and the quotes in other names stay literal.
  EXPECT_NE(document.Text().find("<Name>R&amp;D &lt;test&gt;</Name>"), std::string::npos);
  EXPECT_NE(document.Text().find("<Path>C:\\a&amp;b.exe</Path>"), std::string::npos);
  for (const std::string& name : names) ASSERT_TRUE(document.RemoveEntry(name)) << name;
  // Removing every added name restores the exact original text. So each AddEntry inserted, and
  // each RemoveEntry deleted, a whole block including its line end.
  EXPECT_EQ(document.Text(), kHead + OtherEntry("Radio", "C:\\radio.exe") + kTail);
}

TEST_F(LaunchDocumentTest, OtherEntriesSurviveByteForByte) {
  // Windows-1252 letters (0xE9, 0x80, 0x9F), CR LF line ends, comments,
  // single-quoted attributes, self-closing and empty elements, a processing
  // instruction and odd spacing in other add-ons' entries.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n"
      "<!-- written by hand -->\r\n"
      "<SimBase.Document Type='Launch'   version=\"1,0\">\r\n"
      "  <Descr>Launch</Descr>\r\n"
      "  <!-- caf\xe9 \x80 add-ons -->\r\n"
      "  <Launch.Addon>\r\n"
      "    <Name>Caf\xe9 Panel \x80\x9f</Name>\r\n"
      "    <CommandLine/>\r\n"
      "    <Disabled >False</Disabled >\r\n"
      "    <Path>C:\\Program Files\\Caf\xe9\\panel.exe</Path>\r\n"
      "  </Launch.Addon>\r\n"
      "  <?editor keep?>\r\n"
      "  "
      "<Launch.Addon><Name>Tight</Name><CommandLine></CommandLine><Path>&quot;C:\\t&amp;t.exe&quot;</Path></"
      "Launch.Addon>\r\n";
  // The trailing comment after the root end tag must stay after it. So the entry goes before the
  // root's end tag, not at the end of the file.
  const std::string tail = "</SimBase.Document>\r\n<!-- trailing -->\r\n";
  // The entry copies the file's conventions: a two-space indent with four for children, CR LF line
  // ends, and the UTF-8 path given to AddEntry converted to the file's single-byte encoding.
  const std::string ours =
      "  <Launch.Addon>\r\n"
      "    <Name>Zelnora Ethernet Radios</Name>\r\n"
      "    <Disabled>False</Disabled>\r\n"
      "    <ManualLoad>False</ManualLoad>\r\n"
      "    <CommandLine></CommandLine>\r\n"
      "    <Path>C:\\Caf\xe9\\Zelnora.exe</Path>\r\n"
      "  </Launch.Addon>\r\n";
  WriteList(head + tail);
  {
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load());
    // FindEntry takes UTF-8. The stored single-byte name is converted using the declared encoding
    // before the comparison.
    EXPECT_TRUE(document.FindEntry("Caf\xc3\xa9 Panel \xe2\x82\xac\xc5\xb8"));  // the same name in UTF-8
    ASSERT_TRUE(document.AddEntry(kName, "C:\\Caf\xc3\xa9\\Zelnora.exe", false, false));
    ASSERT_TRUE(document.Save());
  }
  // Every original byte stays in place, and only our block is inserted before the root end tag.
  EXPECT_EQ(ReadList(), head + ours + tail);
  {
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load());
    ASSERT_TRUE(document.RemoveEntry(kName));
    ASSERT_TRUE(document.Save());
  }
  // Removal restores the original exactly, including the CR LF that ended our block.
  EXPECT_EQ(ReadList(), head + tail);
  EXPECT_TRUE(ui.Boxes().empty());
}

// When the declared encoding cannot hold a UTF-8 value, AddEntry returns false. Otherwise the Path
// element holds the converted bytes. No declaration counts as UTF-8, the encoding name matches
// regardless of case, and an encoding it does not know allows ASCII only.
TEST_F(LaunchDocumentTest, TextIsWrittenInTheFilesEncoding) {
  struct EncodingCase {
    const char* label;
    std::string declaration;
    std::string path;  // UTF-8, as the program knows it
    bool added;
    std::string written;  // the Path element's bytes in the file
  };
  const std::string euroPath = "C:\\\xe2\x82\xac\\r.exe";  // U+20AC
  const std::string hanPath = "C:\\\xe6\x97\xa5\\r.exe";   // U+65E5
  const std::vector<EncodingCase> cases = {
      {"Windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", euroPath, true, "C:\\\x80\\r.exe"},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", euroPath, true, euroPath},
      {"no declaration means UTF-8", "", hanPath, true, hanPath},
      {"ISO-8859-1 has no euro", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", euroPath, false, ""},
      {"Windows-1252 has no Han characters", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", hanPath, false, ""},
      {"an unknown encoding takes ASCII only", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", euroPath, false, ""},
  };
  for (const EncodingCase& c : cases) {
    // The declaration is put directly in front, so in the no-declaration case the file starts
    // right at the root.
    const std::string original = c.declaration + "<SimBase.Document>\n\t<Descr>Launch</Descr>\n</SimBase.Document>\n";
    WriteList(original);
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load()) << c.label;
    EXPECT_EQ(document.AddEntry(kName, c.path, false, false), c.added) << c.label;
    if (c.added) {
      EXPECT_NE(document.Text().find("<Path>" + c.written + "</Path>"), std::string::npos) << c.label;
    } else {
      // A refused entry must leave no partial change behind.
      EXPECT_EQ(document.Text(), original) << c.label;
    }
  }
}

// AddEntry must put the entry directly before the root's end tag whatever the root looks like. A
// self-closing root is opened into a start tag and an end tag. '/>' or '</B>' inside an attribute
// value is not taken for the tag's end. An end tag inside a comment after the root is ignored. A
// newline is added after the start tag when none follows it.
TEST_F(LaunchDocumentTest, AddingToUnusualRoots) {
  struct RootCase {
    const char* label;
    std::string original;
    std::string expected;
  };
  const std::vector<RootCase> cases = {
      {"self-closing root", "<SimBase.Document Type=\"Launch\" version=\"1,0\"/>",
       "<SimBase.Document Type=\"Launch\" version=\"1,0\">\n" + OurEntry() + "</SimBase.Document>"},
      {"self-closing root with a slash in an attribute", "<R a='/>'/>\n", "<R a='/>'>\n" + OurEntry() + "</R>\n"},
      {"self-closing root with an end tag in an attribute", "<R a='</B>'/>\n",
       "<R a='</B>'>\n" + OurEntry() + "</R>\n"},
      {"empty root", "<R></R>", "<R>\n" + OurEntry() + "</R>"},
      {"one line", "<R><A/></R>", "<R><A/>\n" + OurEntry() + "</R>"},
      {"indented end tag", "<R>\n  <A/>\n  </R>\n",
       "<R>\n  <A/>\n" + std::string("  <Launch.Addon>\n") +
           "    <Name>Zelnora Ethernet Radios</Name>\n"
           "    <Disabled>False</Disabled>\n"
           "    <ManualLoad>False</ManualLoad>\n"
           "    <CommandLine></CommandLine>\n"
           "    <Path>" +
           kPath +
           "</Path>\n"
           "  </Launch.Addon>\n  </R>\n"},
      {"comment with an end tag after the root", "<R>\n</R>\n<!-- </R> -->\n",
       "<R>\n" + OurEntry() + "</R>\n<!-- </R> -->\n"},
  };
  for (const RootCase& c : cases) {
    WriteList(c.original);
    CLaunchDocument document(Location(), ui);
    ASSERT_TRUE(document.Load()) << c.label;
    ASSERT_TRUE(document.AddEntry(kName, kPath, false, false)) << c.label;
    EXPECT_EQ(document.Text(), c.expected) << c.label;
    EXPECT_TRUE(document.FindEntry(kName)) << c.label;
    // Round trip: in every root shape, the inserted entry must be found and removed again.
    ASSERT_TRUE(document.RemoveEntry(kName)) << c.label;
    EXPECT_FALSE(document.FindEntry(kName)) << c.label;
  }
}

// With no file on disk, this runs on the new-file text. Passing true twice writes True into
// Disabled and ManualLoad.
TEST_F(LaunchDocumentTest, DisabledAndManualLoadFlags) {
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.AddEntry(kName, kPath, true, true));
  const pugi::xml_node entry = document.FindEntry(kName);
  EXPECT_STREQ(entry.child("Disabled").child_value(), "True");
  EXPECT_STREQ(entry.child("ManualLoad").child_value(), "True");
}

// Each unreadable file makes Load fail with exactly one box. Its text begins with the file name
// and the line of the fault, and a reason follows. Afterwards AddEntry and Save refuse, and the
// file keeps its bytes.
TEST_F(LaunchDocumentTest, FilesThatCannotBeReadShowWhereAndWhy) {
  struct BrokenCase {
    const char* label;
    std::string content;
    std::string boxStart;
  };
  const std::vector<BrokenCase> cases = {
      {"mismatched end tag on line 5", kHead + "\t<Launch.Addon>\n\t</Launch.Adon>\n" + kTail,
       "Error loading EXE.XML at line 5\n"},
      {"unclosed root", kHead, "Error loading EXE.XML at line 3\n"},
      {"empty file", "", "Error loading EXE.XML at line 1\n"},
      {"two top-level elements on line 2", "<A/>\n<B/>\n", "Error loading EXE.XML at line 2\n"},
      {"UTF-16", std::string("\xff\xfe<\0R\0/\0>\0", 10), "Error loading EXE.XML at line 1\n"},
      {"NUL after the root on line 2", std::string("<R/>\n\0</R>\n", 11), "Error loading EXE.XML at line 2\n"},
  };
  for (const BrokenCase& c : cases) {
    WriteList(c.content);
    // A fresh recorder per case, so each case's box count starts at zero.
    test_support::ScriptedUi boxes;
    CLaunchDocument document(Location(), boxes);
    EXPECT_FALSE(document.Load()) << c.label;
    ASSERT_EQ(boxes.Boxes().size(), 1u) << c.label;
    const auto box = boxes.Boxes()[0];
    EXPECT_EQ(box.text.substr(0, c.boxStart.size()), c.boxStart) << c.label << ": " << box.text;
    EXPECT_GT(box.text.size(), c.boxStart.size()) << c.label << ": a reason follows";
    EXPECT_EQ(box.caption, kCaption);
    // Caption and icon come from the location and mark an error, whatever the fault was.
    EXPECT_EQ(box.icon, dialogs::MessageIcon::Error);
    EXPECT_FALSE(document.AddEntry(kName, kPath, false, false)) << c.label;
    EXPECT_FALSE(document.Save()) << c.label;
    // The failed load wrote nothing to disk.
    EXPECT_EQ(ReadList(), c.content) << c.label;
  }
}

TEST_F(LaunchDocumentTest, AFolderInPlaceOfTheFileIsNoNewList) {
  fs::create_directories(FilePath());
  CLaunchDocument document(Location(), ui);
  EXPECT_FALSE(document.Load());
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text.substr(0, 31), "Error loading EXE.XML at line 0");
}

// With folder and filePath empty, Load fails with a line-0 box. The name in the text still comes
// from fileName.
TEST_F(LaunchDocumentTest, NoFolderForTheListIsAnError) {
  LaunchListLocation location = Location();
  location.folder.clear();
  location.filePath.clear();
  CLaunchDocument document(location, ui);
  EXPECT_FALSE(document.Load());
  ASSERT_EQ(ui.Boxes().size(), 1u);
  EXPECT_EQ(ui.Boxes()[0].text.substr(0, 31), "Error loading EXE.XML at line 0");
}

// The old content must first be kept in EXE.XML.bak. A directory at that name with a subfolder
// inside makes this fail, so Save fails without replacing the list.
TEST_F(LaunchDocumentTest, ASaveThatCannotKeepTheOldContentChangesNothing) {
  const std::string original = kHead + OtherEntry("Other", "C:\\other.exe") + kTail;
  WriteList(original);
  fs::create_directories(FilePath() + ".bak/blocked");  // the copy cannot be put there
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.AddEntry(kName, kPath, false, false));
  EXPECT_FALSE(document.Save());
  EXPECT_EQ(ReadList(), original);
  ASSERT_EQ(ui.Boxes().size(), 1u);
  // rfind(x, 0) == 0 checks that the text starts with x. Here the box names the list's full path.
  EXPECT_EQ(ui.Boxes()[0].text.rfind("Unable to save " + FilePath() + "\n", 0), 0u) << ui.Boxes()[0].text;
  EXPECT_EQ(ui.Boxes()[0].caption, kCaption);
  // Only the list and the blocking directory remain, so no temporary file survives.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"EXE.XML", "EXE.XML.bak"}));  // no temporary left
}

// Write permission is removed from the folder after Load, so the save itself must fail there. The
// probe write detects users for whom that removal has no effect, and the test is then skipped.
TEST_F(LaunchDocumentTest, ASaveIntoAReadOnlyFolderChangesNothing) {
  const std::string original = kHead + kTail;
  WriteList(original);
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.AddEntry(kName, kPath, false, false));
  fs::permissions(Location().folder, fs::perms::owner_write, fs::perm_options::remove);
  // If the probe file could be created, it is removed and the permission restored before skipping.
  if (std::ofstream(Location().folder + "/probe")) {
    fs::remove(Location().folder + "/probe");
    fs::permissions(Location().folder, fs::perms::owner_write, fs::perm_options::add);
    GTEST_SKIP() << "a read-only folder does not hold back this user (root, or Windows)";
  }
  EXPECT_FALSE(document.Save());
  // The permission is restored before the file is read back.
  fs::permissions(Location().folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ReadList(), original);
  ASSERT_EQ(ui.Boxes().size(), 1u);
}

// PrepareSave already makes the backup but does not touch the list. DiscardSave then leaves only
// the list and its backup, and the backup holds the original bytes.
TEST_F(LaunchDocumentTest, DiscardedSaveLeavesTheFileAndNoTemporary) {
  const std::string original = kHead + kTail;
  WriteList(original);
  CLaunchDocument document(Location(), ui);
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.AddEntry(kName, kPath, false, false));
  ASSERT_TRUE(document.PrepareSave());
  EXPECT_EQ(ReadList(), original);
  document.DiscardSave();
  EXPECT_EQ(ReadList(), original);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"EXE.XML", "EXE.XML.bak"}));
  EXPECT_EQ(test_support::ReadFile(FilePath() + ".bak"), original);
}

}  // namespace
