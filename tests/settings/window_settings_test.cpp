/*
 * Checks that window settings keep their values through the INI file and that the file keeps what
 * was written into it by hand. loadSettings lays the values found in the file over the defaults
 * passed in, so an absent key leaves its default, and saveSettings writes key by key into the
 * existing file or a new one. The tests compare structs for the values and raw bytes for the
 * layout.
 */
#include "settings/window_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "base/errors.h"
#include "platform.h"
#include "temp_dir.h"
#include "test_support.h"

namespace vorlamm {

// GoogleTest finds this by argument-dependent lookup when a comparison of settings fails, so it
// has to stand in the namespace of WindowSettings; inside the unnamed namespace below it would not
// be found.
void PrintTo(const WindowSettings& s, std::ostream* os) {
  *os << "{Dir=" << s.Dir << " In=" << s.fields.inFile << " Out=" << s.fields.outFile
      << " Start=" << s.fields.start << " Last=" << s.fields.last << " Rate=" << s.fields.rate
      << " Point=" << s.fields.point << " type=" << s.fields.outStyle << "}";
}

namespace {

namespace fs = std::filesystem;

// The values a window starts with when no settings file exists.
WindowSettings firstStartDefaults() {
  WindowSettings defaults;
  defaults.Dir = "/opt/vorlamm/";
  return defaults;
}

std::string fixture(const std::string& name) { return readBytes(fixturePath("settings/" + name)); }

TEST(WindowSettingsTest, SettingsPathReplacesTheExtension) {
  struct PathCase {
    const char* executable;
    const char* expected;
  };
  // An extension starts at the last dot of the last path component: /opt/run.1/Vorlamm has none
  // and gains .ini, while /opt/a.b.c loses just .c. A trailing dot counts as an empty extension,
  // so /opt/name. becomes /opt/name.ini.
  const PathCase cases[] = {
      {"/opt/vorlamm/Vorlamm", "/opt/vorlamm/Vorlamm.ini"},
      {"/opt/vorlamm/Vorlamm.exe", "/opt/vorlamm/Vorlamm.ini"},
      {"/opt/run.1/Vorlamm", "/opt/run.1/Vorlamm.ini"},
      {"/opt/a.b.c", "/opt/a.b.ini"},
      {"/opt/name.", "/opt/name.ini"},
      {"build/Vorlamm", "build/Vorlamm.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsPathFor(platform::nativeSeparators(c.executable)),
              platform::nativeSeparators(c.expected))
        << c.executable;
  }
}

TEST(WindowSettingsTest, FirstStartGivesTheDefaultsAndFirstCloseWritesTheFile) {
  TempDir dir;
  const std::string path = dir.file("Vorlamm.ini");
  const WindowSettings loaded = loadSettings(path, firstStartDefaults());
  EXPECT_EQ(loaded, firstStartDefaults());
  // Loading must not create the file; the save below does.
  EXPECT_FALSE(dir.exists("Vorlamm.ini"));

  saveSettings(path, loaded);
  EXPECT_EQ(dir.read("Vorlamm.ini"), fixture("first_close.ini"));
}

TEST(WindowSettingsTest, EveryFieldSurvivesASaveAndALoad) {
  auto settings = [](std::string Dir, std::string text, int fileType) {
    return WindowSettings{Dir, {text + ".dat", text + ".spc", "-" + text, text, text, text, fileType}};
  };
  const WindowSettings cases[] = {
      settings("/home/user/data", "12.5", 1),
      settings("/home/user/data/", "スペクトル", -1),
      settings("", "a b", 0),
      settings("/a=b/[c]/;d", "1e3", 1),
  };
  TempDir dir;
  const std::string path = dir.file("Vorlamm.ini");
  // No text here equals a saved one, so a text field that fails to come back shows up as a
  // default; the empty Dir must load as empty and not as /elsewhere/.
  const WindowSettings otherDefaults{"/elsewhere/", {"-", "-", "-", "-", "-", "-", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dir);
    saveSettings(path, c);
    EXPECT_EQ(loadSettings(path, otherDefaults), c);
  }
  // Saving over an older file replaces its values where they stand: the result is the
  // file a first save of the last values creates.
  TempDir fresh;
  saveSettings(fresh.file("Vorlamm.ini"), cases[std::size(cases) - 1]);
  EXPECT_EQ(dir.read("Vorlamm.ini"), fresh.read("Vorlamm.ini"));
}

TEST(WindowSettingsTest, StoredFileTypeIsConvertedAndClamped) {
  struct StyleCase {
    const char* stored;
    int expected;
  };
  // The whole text must be one integer that fits 32 bits, else the type is 0; what is read is then
  // clamped to -1..1. Thus 7 gives 1, and -$2 is hexadecimal -2 and gives -1. Hexadecimal digits
  // are taken as a 32-bit pattern, so $FFFFFFFF is -1, while $100000000 needs a 33rd bit and gives
  // 0. Blanks around the number are dropped, but one inside it, as in 1 2, spoils it.
  const StyleCase cases[] = {
      {"1", 1},          {"7", 1},          {"-1", -1},         {"-9", -1},
      {"abc", 0},        {"", 0},           {"0x1", 1},         {"$1", 1},
      {"+1", 1},         {"x1", 1},         {"0X1", 1},         {"$FFFFFFFF", -1},
      {"-$2", -1},       {" -1 ", -1},      {"2147483647", 1},  {"-2147483648", -1},
      {"2147483648", 0}, {"4294967296", 0}, {"99999999999", 0}, {"$100000000", 0},
      {"0x", 0},         {"1.0", 0},        {"1 2", 0},         {"- 1", 0},
      {"$", 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("File type=") + c.stored);
    const std::string path = dir.write("Vorlamm.ini", std::string("[Btn]\r\nFile type=") + c.stored + "\r\n");
    EXPECT_EQ(loadSettings(path, firstStartDefaults()).fields.outStyle, c.expected);
  }
}

TEST(WindowSettingsTest, HandEditedFileIsReadAndKeptBySave) {
  TempDir dir;
  const std::string path = dir.write("Vorlamm.ini",
                                     "; my settings\r\n"
                                     "[file]\r\n"
                                     "DIRECTORY=\r\n"
                                     "Note=keep me\r\n"
                                     "\r\n"
                                     "[Freq.]\r\n"
                                     "; range in ppm\r\n"
                                     "start = -2.5 \r\n"
                                     "\r\n"
                                     "[Plot]\r\n"
                                     "Colour=red\r\n"
                                     "\r\n"
                                     "[CALC.]\r\n"
                                     "Point=abc\r\n");
  WindowSettings expected = firstStartDefaults();
  // DIRECTORY= is present with nothing after it, which overrides the default; section and key
  // names match in any case.
  expected.Dir = "";
  expected.fields.start = "-2.5";
  expected.fields.point = "abc";
  const WindowSettings loaded = loadSettings(path, firstStartDefaults());
  EXPECT_EQ(loaded, expected);

  WindowSettings changed = loaded;
  changed.Dir = "/data";
  changed.fields.point = "500";
  saveSettings(path, changed);
  // A value is replaced on its own line, and the key keeps its spelling. Keys the file lacked go
  // to the end of their section, before the blank line, as In-file does after Note, and a missing
  // section such as [Btn] is added at the end.
  EXPECT_EQ(dir.read("Vorlamm.ini"),
            "; my settings\r\n"
            "[file]\r\n"
            "DIRECTORY=/data\r\n"
            "Note=keep me\r\n"
            "In-file=Spin.dat\r\n"
            "Out-file=Out.dat\r\n"
            "\r\n"
            "[Freq.]\r\n"
            "; range in ppm\r\n"
            "start=-2.5\r\n"
            "Last=10.0\r\n"
            "Rate=564.67\r\n"
            "\r\n"
            "[Plot]\r\n"
            "Colour=red\r\n"
            "\r\n"
            "[CALC.]\r\n"
            "Point=500\r\n"
            "\r\n"
            "[Btn]\r\n"
            "File type=0\r\n");
}

TEST(WindowSettingsTest, FailedSaveNamesThePathAndSucceedsOnceWritable) {
  struct UnwritableCase {
    const char* name;
    const char* settingsFile;
    std::function<void(const TempDir&)> block;
    std::function<void(const TempDir&)> unblock;
  };
  const UnwritableCase cases[] = {
      {"folder missing", "missing/Vorlamm.ini", [](const TempDir&) {},
       [](const TempDir& d) { fs::create_directory(d.file("missing")); }},
      {"path is a folder", "Vorlamm.ini",
       [](const TempDir& d) { fs::create_directory(d.file("Vorlamm.ini")); },
       [](const TempDir& d) { fs::remove(d.file("Vorlamm.ini")); }},
      {"read-only file", "Vorlamm.ini",
       [](const TempDir& d) { platform::makeReadOnly(d.write("Vorlamm.ini", "[Calc.]\r\nPoint=1\r\n")); },
       [](const TempDir& d) { platform::makeWritable(d.file("Vorlamm.ini")); }},
  };
  WindowSettings values = firstStartDefaults();
  values.fields.point = "250";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file(c.settingsFile);
    c.block(dir);
    // A folder at the path cannot be read as a file, so a marker stands for it; comparing again
    // after the throw shows that the failed save changed nothing.
    const std::string before = fs::is_directory(path) ? "<folder>" : dir.read(c.settingsFile);

    EXPECT_THROW_MSG(saveSettings(path, values), SettingsWriteError, path + " に書き込めません");
    EXPECT_EQ(fs::is_directory(path) ? "<folder>" : dir.read(c.settingsFile), before);

    c.unblock(dir);
    saveSettings(path, values);
    EXPECT_EQ(loadSettings(path, WindowSettings{}), values);
  }
}

TEST(WindowSettingsTest, SaveStopsAtTheFailingKey) {
  TempDir dir;
  const std::string path = dir.file("Vorlamm.ini");
  WindowSettings values = firstStartDefaults();
  values.fields.outFile = "line\nbreak";  // a value no INI line can hold
  EXPECT_THROW_MSG(saveSettings(path, values), SettingsWriteError, path + " に書き込めません");
  // Keys go to disk one after another, so Directory and In-file, written before the failing
  // Out-file, stay in the file.
  EXPECT_EQ(dir.read("Vorlamm.ini"), "[File]\r\nDirectory=/opt/vorlamm/\r\nIn-file=Spin.dat\r\n");
}

}  // namespace
}  // namespace vorlamm
