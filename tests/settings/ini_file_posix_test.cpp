// The settings file's POSIX behaviour: its mode and symbolic link kept, and saves of
// processes killed or running at once (fork).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "temp_dir.h"

namespace vorlamm {
namespace {

namespace fs = std::filesystem;

// Returns the names in a folder other than `keep`.
std::vector<std::string> othersIn(const TempDir& dir, const std::string& keep) {
  // Looks at the top level only. Since `keep` is the settings file, whatever is returned after a
  // save is a leftover of it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.str())) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(IniFileTest, WriteKeepsTheFilesModeAndItsSymbolicLink) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  const std::string real = dir.write("real/Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n");
  ::chmod(real.c_str(), 0640);
  // The link's target is relative and so resolves from the folder that holds the link. A save that
  // simply renamed a new file over the given path would replace the link and leave the real file
  // old.
  fs::create_symlink("real/Vorlamm.ini", dir.file("Vorlamm.ini"));

  ASSERT_TRUE(IniFile(dir.file("Vorlamm.ini")).writeString("Calc.", "Point", "2"));
  EXPECT_TRUE(fs::is_symlink(dir.file("Vorlamm.ini")));
  EXPECT_EQ(dir.read("real/Vorlamm.ini"), "[Calc.]\r\nPoint=2\r\n");
  // Mode 0640 must survive even if the save puts a new file in the old one's place.
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

TEST(IniFileTest, ASaveKilledAtAnyMomentLeavesOneWholeFileAndOneTemporaryAtMost) {
  TempDir dir;
  // Foreign lines make the file large enough that a save takes a while.
  std::string foreign = "[Other]\r\n";
  // About 24 kB in all, 500 lines of some 49 bytes each.
  for (int i = 0; i < 500; ++i) foreign += "Key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
  // Old and new bytes have the same length and differ in one value, so only a comparison of the
  // whole content tells them apart.
  const std::string oldBytes = "[Calc.]\r\nPoint=old\r\n" + foreign;
  const std::string newBytes = "[Calc.]\r\nPoint=new\r\n" + foreign;
  const std::string path = dir.write("Vorlamm.ini", oldBytes);
  const IniFile ini(path);

  // Kills land anywhere from before the save starts to after it ends.
  const auto start = std::chrono::steady_clock::now();
  // An undisturbed save that changes nothing in the content, timed to scale the delays below.
  ASSERT_TRUE(ini.writeString("Calc.", "Point", "old"));
  const auto saveTime =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(std::random_device{}());
  // In microseconds: a save of 300 gives delays from 0 to 1600. The added 1000 leaves room for the
  // start of the child and for a save too short to measure.
  std::uniform_int_distribution<long> delay(0, 2 * saveTime.count() + 1000);

  int killedMidSave = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or exit handlers, so the parent's folder
    // and test state stay the parent's business.
    if (child == 0) ::_exit(ini.writeString("Calc.", "Point", "new") ? 0 : 1);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, SIGKILL);
    // Until this wait the child keeps its process number even if it has already finished, so a
    // late kill cannot hit another process.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const std::string bytes = dir.read("Vorlamm.ini");
    EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << "a torn file of " << bytes.size() << " bytes";
    const std::vector<std::string> leftovers = othersIn(dir, "Vorlamm.ini");
    EXPECT_LE(leftovers.size(), 1u);
    // Counted for the report only; how many kills land between creating and renaming depends on
    // timing.
    if (!leftovers.empty()) ++killedMidSave;

    // The next save must succeed in spite of a leftover and clear it away, which also restores the
    // starting state for the next round.
    ASSERT_TRUE(ini.writeString("Calc.", "Point", "old"));
    EXPECT_EQ(dir.read("Vorlamm.ini"), oldBytes);
    EXPECT_EQ(othersIn(dir, "Vorlamm.ini"), std::vector<std::string>{});
  }
  std::cout << killedMidSave << " of 150 kills left a temporary file\n";
}

// Each save must carry over the lines it does not change, so one based on a stale read would drop
// a key the other process had just written. Separate sections with 40 keys each make any such loss
// visible.
TEST(IniFileTest, SavesOfTwoProcessesAtOnceLoseNoKey) {
  TempDir dir;
  const std::string path = dir.write("Vorlamm.ini", "[A]\r\n");
  const IniFile ini(path);
  auto writeKeys = [&](const char* section) {
    for (int i = 0; i < 40; ++i) {
      // Stops at the first refused save, so waiting for the other process must not surface as a
      // failure.
      if (!ini.writeString(section, "Key" + std::to_string(i), std::to_string(i))) return false;
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(writeKeys("A") ? 0 : 1);
  EXPECT_TRUE(writeKeys("B"));
  int status = 0;
  // The child must have finished before the keys are read, or some might not be written yet.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // "lost" is no number, so a missing key cannot pass for a written one.
  for (const char* section : {"A", "B"}) {
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(ini.readString(section, "Key" + std::to_string(i), "lost"), std::to_string(i));
  }
  EXPECT_EQ(othersIn(dir, "Vorlamm.ini"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorlamm
