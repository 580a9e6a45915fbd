#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <vector>

#include "special_files.h"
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
    entries[name] = entry.is_directory() ? "<folder>" : entry.is_regular_file() ? dir.read(name) : "<other>";
  }
  return entries;
}

// Returns the names in a folder other than `keep`.
std::vector<std::string> othersIn(const TempDir& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.str())) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(IniFileTest, ReadsWhatTheProfileFunctionsWrite) {
  struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
  };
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
      {"key in a repeated section", "[Freq.]\r\nLast=1\r\n[Calc.]\r\n[freq.]\r\nStart=2\r\n", "Freq.", "Start", "2"},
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
    const IniFile ini(dir.write("case.ini", c.file));
    EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected);
  }
}

TEST(IniFileTest, MissingFileOrFolderGivesTheDefault) {
  ::alarm(60);  // a read that blocked on the FIFO would otherwise hang the test
  TempDir dir;
  fs::create_directory(dir.file("folder.ini"));
  // A FIFO without a writer and an endless device are no regular files: never read.
  const std::string fifo = makeFifo(dir.file("fifo.ini"));
  for (const std::string& path : {dir.file("absent.ini"), dir.file("no/such/folder.ini"), dir.file("folder.ini"),
                                  fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(IniFile(path).readString("File", "Directory", "/opt/"), "/opt/");
  }
  ::alarm(0);
}

TEST(IniFileTest, CutsLongValuesTo2047Characters) {
  struct LongCase {
    std::string character;
    std::size_t count;
    std::size_t expectedCount;
  };
  const LongCase cases[] = {{"a", 3000, 2047}, {"a", 2047, 2047}, {"é", 3000, 2047}, {"日", 2048, 2047}};
  TempDir dir;
  for (const auto& c : cases) {
    std::string value;
    for (std::size_t i = 0; i < c.count; ++i) value += c.character;
    SCOPED_TRACE(c.character + " x " + std::to_string(c.count));
    const IniFile ini(dir.write("long.ini", "[Calc.]\r\nPoint=" + value + "\r\n"));
    EXPECT_EQ(ini.readString("Calc.", "Point", ""), value.substr(0, c.expectedCount * c.character.size()));
  }
}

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
  ASSERT_TRUE(ini.writeString("File", "Directory", "/new/"));
  ASSERT_TRUE(ini.writeString("File", "Out-file", "out.spc"));
  ASSERT_TRUE(ini.writeString("Freq.", "Start", "-10.0"));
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
  EXPECT_EQ(ini.readString("Freq.", "Start", ""), "-10.0");
  EXPECT_EQ(ini.readString("Extra", "Start", ""), "untouched");
}

TEST(IniFileTest, WriteKeepsTheFilesModeAndItsSymbolicLink) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  const std::string real = dir.write("real/Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n");
  ::chmod(real.c_str(), 0640);
  fs::create_symlink("real/Vorlamm.ini", dir.file("Vorlamm.ini"));

  ASSERT_TRUE(IniFile(dir.file("Vorlamm.ini")).writeString("Calc.", "Point", "2"));
  EXPECT_TRUE(fs::is_symlink(dir.file("Vorlamm.ini")));
  EXPECT_EQ(dir.read("real/Vorlamm.ini"), "[Calc.]\r\nPoint=2\r\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

TEST(IniFileTest, RefusedWriteLeavesEverythingAsItWas) {
  struct RefusedCase {
    const char* name;
    std::function<std::string(const TempDir&)> setUp;  // returns the INI path
    const char* value;
  };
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
         ::chmod(path.c_str(), 0444);
         return path;
       },
       "x"},
      {"path is a FIFO", [](const TempDir& d) { return makeFifo(d.file("Vorlamm.ini")); }, "x"},
      {"value with a line break",
       [](const TempDir& d) { return d.write("Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n"); }, "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.setUp(dir);
    const auto before = snapshot(dir);
    EXPECT_FALSE(IniFile(path).writeString("Calc.", "Point", c.value));
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST(IniFileTest, ASaveKilledAtAnyMomentLeavesOneWholeFileAndOneTemporaryAtMost) {
  TempDir dir;
  // Foreign lines make the file large enough that a save takes a while.
  std::string foreign = "[Other]\r\n";
  for (int i = 0; i < 500; ++i) foreign += "Key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
  const std::string oldBytes = "[Calc.]\r\nPoint=old\r\n" + foreign;
  const std::string newBytes = "[Calc.]\r\nPoint=new\r\n" + foreign;
  const std::string path = dir.write("Vorlamm.ini", oldBytes);
  const IniFile ini(path);

  // Kills land anywhere from before the save starts to after it ends.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ini.writeString("Calc.", "Point", "old"));
  const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay(0, 2 * saveTime.count() + 1000);

  int killedMidSave = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(ini.writeString("Calc.", "Point", "new") ? 0 : 1);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const std::string bytes = dir.read("Vorlamm.ini");
    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << "a torn file of " << bytes.size() << " bytes";
    const std::vector<std::string> leftovers = othersIn(dir, "Vorlamm.ini");
    EXPECT_LE(leftovers.size(), 1u);
    if (!leftovers.empty()) ++killedMidSave;

    ASSERT_TRUE(ini.writeString("Calc.", "Point", "old"));
    EXPECT_EQ(dir.read("Vorlamm.ini"), oldBytes);
    EXPECT_EQ(othersIn(dir, "Vorlamm.ini"), std::vector<std::string>{});
  }
  std::cout << killedMidSave << " of 150 kills left a temporary file\n";
}

TEST(IniFileTest, SavesOfTwoProcessesAtOnceLoseNoKey) {
  TempDir dir;
  const std::string path = dir.write("Vorlamm.ini", "[A]\r\n");
  const IniFile ini(path);
  auto writeKeys = [&](const char* section) {
    for (int i = 0; i < 40; ++i) {
      if (!ini.writeString(section, "Key" + std::to_string(i), std::to_string(i))) return false;
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeKeys("A") ? 0 : 1);
  EXPECT_TRUE(writeKeys("B"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  for (const char* section : {"A", "B"}) {
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ini.readString(section, "Key" + std::to_string(i), "lost"), std::to_string(i));
  }
  EXPECT_EQ(othersIn(dir, "Vorlamm.ini"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorlamm
