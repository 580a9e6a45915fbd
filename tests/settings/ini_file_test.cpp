/*
 * Exercises reading and writing of a settings file through real files in scratch folders. The
 * reading tests write a text, open it and compare one value with a default that appears only when
 * the key is not found or the file cannot be read. The writing tests compare the bytes of the
 * whole file, because a save must keep lines it does not own. Refused writes are judged by a
 * snapshot of the folder taken before and after. Cases with FIFOs and devices are left out on
 * Windows.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>

#include "special_files.h"
#endif
#include "platform.h"
#include "temp_dir.h"

namespace vorlamm {
namespace {

namespace fs = std::filesystem;

// Every entry under a folder with its bytes ("<folder>" for a folder, "<other>" for
// anything else that is no regular file), to show that a refused write changed nothing
// and left no temporary file.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir.str())) {
    const std::string name = fs::relative(entry.path(), dir.str()).string();
    // Only regular files are opened, since reading a FIFO without a writer would block.
    // Permissions are not recorded, so a change of mode alone does not show.
    entries[name] = entry.is_directory() ? "<folder>" : entry.is_regular_file() ? dir.read(name) : "<other>";
  }
  return entries;
}

// Section and key names match in any case. Blanks around a value go first, then one matching pair
// of quotes, so blanks inside the quotes survive.
TEST(IniFileTest, ReadsWhatTheProfileFunctionsWrite) {
  struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
  };
  // The search takes the first matching key but does not stop at the first matching section: with
  // [Freq.] given twice, Start is found in the second. A key that is present but empty yields the
  // empty text, not the default.
  const ReadCase cases[] = {
      {"plain", "[File]\r\nDirectory=/a/b/\r\n", "File", "Directory", "/a/b/"},
      {"names in other case, LF ends", "[file]\nin-FILE=x.dat\n", "File", "In-file", "x.dat"},
      {"blanks around names and value", "  [ Freq. ]  \r\n  Start  =  -5.0  \r\n", "Freq.", "Start", "-5.0"},
      {"tabs around value", "[Freq.]\r\nStart=\t1 \t\r\n", "Freq.", "Start", "1"},
      {"double quotes removed", "[Freq.]\r\nStart=\" a b \"\r\n", "Freq.", "Start", " a b "},
      {"single quotes removed", "[Freq.]\r\nStart='x'\r\n", "Freq.", "Start", "x"},
      {"mismatched quotes kept", "[Freq.]\r\nStart=\"x'\r\n", "Freq.", "Start", "\"x'"},
      {"lone quote kept", "[Freq.]\r\nStart=\"\r\n", "Freq.", "Start", "\""},
      {"later = is part of the value", "[Freq.]\r\nStart=a=b\r\n", "Freq.", "Start", "a=b"},
      {"empty value is not the default", "[Freq.]\r\nStart=\r\n", "Freq.", "Start", ""},
      {"UTF-8 value", "[File]\r\nIn-file=スピン.dat\r\n", "File", "In-file", "スピン.dat"},
      {"first of two equal keys", "[Freq.]\r\nStart=1\r\nSTART=2\r\n", "Freq.", "Start", "1"},
      {"key in a repeated section", "[Freq.]\r\nLast=1\r\n[Calc.]\r\n[freq.]\r\nStart=2\r\n", "Freq.",
       "Start", "2"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[Freq.]\r\nStart=1\r\n", "Freq.", "Start", "1"},
      {"last line without line end", "[Freq.]\r\nStart=1", "Freq.", "Start", "1"},
      {"absent key", "[Freq.]\r\nLast=1\r\n", "Freq.", "Start", "<default>"},
      {"absent section", "[Calc.]\r\nStart=1\r\n", "Freq.", "Start", "<default>"},
      {"key before any section", "Start=1\r\n[Freq.]\r\n", "Freq.", "Start", "<default>"},
      {"comment line", "[Freq.]\r\n;Start=1\r\n", "Freq.", "Start", "<default>"},
      {"line without =", "[Freq.]\r\nStart\r\n", "Freq.", "Start", "<default>"},
      {"section name is not a prefix", "[Freq]\r\nStart=1\r\n", "Freq.", "Start", "<default>"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file and opens it with a new IniFile, so nothing carries over
    // from the case before.
    const IniFile ini(dir.write("case.ini", c.file));
    EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected);
  }
}

TEST(IniFileTest, MissingFileOrFolderGivesTheDefault) {
  TempDir dir;
  fs::create_directory(dir.file("folder.ini"));
  // An absent file, an absent parent folder and a folder bearing the file's name are all answered
  // by the default, without an error.
  std::vector<std::string> paths = {dir.file("absent.ini"), dir.file("no/such/folder.ini"),
                                    dir.file("folder.ini")};
#if !defined(_WIN32)
  ::alarm(60);  // a read that blocked on the FIFO would otherwise hang the test
  // A FIFO without a writer and an endless device are no regular files: never read.
  paths.push_back(makeFifo(dir.file("fifo.ini")));
  // Reading this device to its end would never finish.
  paths.push_back("/dev/zero");
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(IniFile(path).readString("File", "Directory", "/opt/"), "/opt/");
  }
#if !defined(_WIN32)
  ::alarm(0);
#endif
}

TEST(IniFileTest, CutsLongValuesTo2047Characters) {
  struct LongCase {
    std::string character;
    std::size_t count;
    std::size_t expectedCount;
  };
  // The limit counts characters, not bytes: "é" takes two bytes in UTF-8 and "日" three, so the
  // last case keeps 2047 * 3 = 6141 of 6144 bytes. A value of exactly 2047 characters stays whole.
  const LongCase cases[] = {{"a", 3000, 2047}, {"a", 2047, 2047}, {"é", 3000, 2047}, {"日", 2048, 2047}};
  TempDir dir;
  for (const auto& c : cases) {
    std::string value;
    for (std::size_t i = 0; i < c.count; ++i) value += c.character;
    SCOPED_TRACE(c.character + " x " + std::to_string(c.count));
    const IniFile ini(dir.write("long.ini", "[Calc.]\r\nPoint=" + value + "\r\n"));
    // character.size() is the byte length of one character, which turns the expected count into a
    // byte position that never splits a character.
    EXPECT_EQ(ini.readString("Calc.", "Point", ""), value.substr(0, c.expectedCount * c.character.size()));
  }
}

// The starting text mixes blanks around "=", names in other case, comments, a stray line and a
// last line without an end. After the saves every line ends in CR LF, and only lines whose key was
// written lose their blanks.
TEST(IniFileTest, WriteReplacesOneKeyAndKeepsEveryOtherLine) {
  TempDir dir;
  const std::string path = dir.write("Vorlamm.ini",
                                     "; written by hand\n"
                                     "stray line\n"
                                     "[file]\n"
                                     "directory = /old/\n"
                                     "; about In-file\n"
                                     "In-file=old.dat\n"
                                     "\n"
                                     "; the next section\n"
                                     "[Extra]\n"
                                     "Start=untouched\n"
                                     "Colour=blue\n"
                                     "[FREQ.]\n"
                                     "  START =1\n"
                                     "Last=2");
  const IniFile ini(path);
  // Found in spite of the different case; the file's own spelling "directory" is kept.
  ASSERT_TRUE(ini.writeString("File", "Directory", "/new/"));
  // A new key goes after the last key of its section, ahead of the blank line and the comment that
  // introduce the next one.
  ASSERT_TRUE(ini.writeString("File", "Out-file", "out.spc"));
  // Must pass over the Start in [Extra], which comes first in the file, and change the one under
  // [FREQ.].
  ASSERT_TRUE(ini.writeString("Freq.", "Start", "-10.0"));
  // A section that does not exist is added at the end of the file after a blank line.
  ASSERT_TRUE(ini.writeString("Btn", "File type", "1"));
  EXPECT_EQ(dir.read("Vorlamm.ini"),
            "; written by hand\r\n"
            "stray line\r\n"
            "[file]\r\n"
            "directory=/new/\r\n"
            "; about In-file\r\n"
            "In-file=old.dat\r\n"
            "Out-file=out.spc\r\n"
            "\r\n"
            "; the next section\r\n"
            "[Extra]\r\n"
            "Start=untouched\r\n"
            "Colour=blue\r\n"
            "[FREQ.]\r\n"
            "START=-10.0\r\n"
            "Last=2\r\n"
            "\r\n"
            "[Btn]\r\n"
            "File type=1\r\n");
  // Read through the same object that wrote, so it must not answer from content loaded before the
  // saves.
  EXPECT_EQ(ini.readString("Freq.", "Start", ""), "-10.0");
  EXPECT_EQ(ini.readString("Extra", "Start", ""), "untouched");
}

TEST(IniFileTest, RefusedWriteLeavesEverythingAsItWas) {
  struct RefusedCase {
    const char* name;
    // Takes the folder as a parameter because each case gets a fresh one, made only when the loop
    // reaches it.
    std::function<std::string(const TempDir&)> setUp;  // returns the INI path
    const char* value;
  };
  // The cases cover a path that cannot be written and a value that cannot be stored: "a\nb" would
  // break into a second line, and "b" would no longer belong to the key. A missing parent folder
  // is refused, not created.
  const RefusedCase cases[] = {
    {"folder missing", [](const TempDir& d) { return d.file("missing/Vorlamm.ini"); }, "x"},
    {"path is a folder",
     [](const TempDir& d) {
       fs::create_directory(d.file("Vorlamm.ini"));
       return d.file("Vorlamm.ini");
     },
     "x"},
    {"file without write permission",
     [](const TempDir& d) {
       const std::string path = d.write("Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n");
       // The file stays readable, so the snapshot can still compare its bytes.
       platform::makeReadOnly(path);
       return path;
     },
     "x"},
#if !defined(_WIN32)
    {"path is a FIFO", [](const TempDir& d) { return makeFifo(d.file("Vorlamm.ini")); }, "x"},
#endif
    {"value with a line break",
     [](const TempDir& d) { return d.write("Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n"); }, "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.setUp(dir);
    // Taken after setUp, so that what the case prepares counts as the state to be kept.
    const auto before = snapshot(dir);
    // A refusal is reported by the return value; an exception would fail the test.
    EXPECT_FALSE(IniFile(path).writeString("Calc.", "Point", c.value));
    // Comparing the whole folder catches a changed file, a newly created one and a forgotten
    // temporary alike.
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace
}  // namespace vorlamm
