/*
 * Checks where settings are kept and how a user's first file comes about. settingsLocationFor
 * pairs the file to load and save with a file to seed it from, and seedSettings copies that seed
 * unless the user's file is already there. The copy makes its own folder, while saveSettings needs
 * the folder to exist, so prepareSettingsFolder runs before a first save with no seed. Each test
 * that touches the disk works in its own TempDir.
 */
#include "settings/settings_location.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/window_settings.h"
#include "temp_dir.h"

using namespace vorlamm;

namespace {

TEST(SettingsLocation, PortableCopiesKeepTheFileBesideTheExecutable) {
  const std::string user = "/home/ann/.config/Vorlamm/Vorlamm.ini";
  const SettingsLocation portable = settingsLocationFor("/opt/vorlamm/Vorlamm", true, user);
  EXPECT_EQ(portable.file, "/opt/vorlamm/Vorlamm.ini");
  // A portable copy's file is already the one beside the executable, so there is no second file to
  // seed it from.
  EXPECT_EQ(portable.seedFrom, "");
  const SettingsLocation installed = settingsLocationFor("/usr/bin/Vorlamm", false, user);
  EXPECT_EQ(installed.file, user);
  EXPECT_EQ(installed.seedFrom, "/usr/bin/Vorlamm.ini");
}

TEST(SettingsLocation, AFileBesideTheExecutableSeedsTheUsersFileOnce) {
  TempDir dir;
  dir.write("Vorlamm.ini", "[File]\r\nIn-file=shipped.dat\r\n");
  const SettingsLocation location{dir.file("config/Vorlamm/Vorlamm.ini"), dir.file("Vorlamm.ini")};
  seedSettings(location);
  EXPECT_EQ(dir.read("config/Vorlamm/Vorlamm.ini"), "[File]\r\nIn-file=shipped.dat\r\n");
  EXPECT_EQ(loadSettings(location.file, WindowSettings{}).fields.inFile, "shipped.dat");

  // Once the user's file exists it is the user's: a later seed changes nothing.
  WindowSettings mine;
  mine.fields.inFile = "mine.dat";
  saveSettings(location.file, mine);
  dir.write("Vorlamm.ini", "[File]\r\nIn-file=updated.dat\r\n");
  seedSettings(location);
  EXPECT_EQ(loadSettings(location.file, WindowSettings{}).fields.inFile, "mine.dat");
}

TEST(SettingsLocation, AReadOnlyFolderWithNoUserFileYetStartsFromDefaultsAndSavesForTheUser) {
  TempDir dir;
  const SettingsLocation location =
      settingsLocationFor(dir.file("bin/Vorlamm"), false, dir.file("home/.config/Vorlamm/Vorlamm.ini"));
  seedSettings(location);  // nothing beside the executable: nothing to seed
  // Seeding without a source must leave no empty folder behind.
  EXPECT_FALSE(dir.exists("home"));
  WindowSettings defaults;
  defaults.Dir = dir.file("bin") + "/";
  EXPECT_EQ(loadSettings(location.file, defaults), defaults);

  WindowSettings changed = defaults;
  changed.fields.rate = "42";
  prepareSettingsFolder(location);
  saveSettings(location.file, changed);
  EXPECT_EQ(loadSettings(location.file, defaults), changed);
  // The save goes to the user's path alone, never back beside the executable.
  EXPECT_FALSE(dir.exists("bin/Vorlamm.ini"));
}

TEST(SettingsLocation, FilesCanBeCreatedOnlyInAnExistingFolder) {
  TempDir dir;
  EXPECT_TRUE(canCreateFilesIn(dir.str()));
  EXPECT_FALSE(canCreateFilesIn(dir.file("missing")));
}

}  // namespace
