// Path operations with the Windows separators ("\" and ":") and the Linux one ("/").

#include "files/path_operations.h"

#include <gtest/gtest.h>

namespace vorlamm {
namespace {

// One path and the parts expected of it under a single separator set. In each row filePath
// followed by fileName gives back path, so the split loses nothing. fileDir is filePath without
// its last separator, except where that separator is a root, a drive colon or part of a doubled
// one.
struct PathCase {
  const char* path;
  const char* filePath;  // ExtractFilePath
  const char* fileDir;   // ExtractFileDir
  const char* fileName;  // ExtractFileName
};

// Takes a pointer and a count because the two tables differ in length. The checks are EXPECT, so a
// failing row does not hide the rows after it, and the trace names its path.
void checkCases(const PathCase* cases, std::size_t count, PathSeparators seps) {
  for (std::size_t i = 0; i < count; ++i) {
    const PathCase& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path, seps), c.filePath);
    EXPECT_EQ(ExtractFileDir(c.path, seps), c.fileDir);
    EXPECT_EQ(ExtractFileName(c.path, seps), c.fileName);
  }
}

TEST(PathOperations, WindowsSeparatorsKeepARootsSeparator) {
  const PathCase cases[] = {
      {"D:\\data\\spin.dat", "D:\\data\\", "D:\\data", "spin.dat"},
      {"D:\\x.dat", "D:\\", "D:\\", "x.dat"},
      {"D:x.dat", "D:", "D:", "x.dat"},
      {"\\x.dat", "\\", "\\", "x.dat"},
      {"\\\\server\\share\\a.dat", "\\\\server\\share\\", "\\\\server\\share", "a.dat"},
      {"D:\\Tools\\Vorlamm.exe", "D:\\Tools\\", "D:\\Tools", "Vorlamm.exe"},
      {"a\\\\b.dat", "a\\\\", "a\\\\", "b.dat"},  // a doubled separator is left as it is
      {"spin.dat", "", "", "spin.dat"},
      {"D:\\data\\", "D:\\data\\", "D:\\data", ""},
      {"", "", "", ""},
      {"a/b.dat", "", "", "a/b.dat"},  // "/" is an ordinary character there
  };
  checkCases(cases, std::size(cases), kWindowsSeparators);
}

TEST(PathOperations, PosixSeparatorKeepsTheRoot) {
  // "/x.dat" keeps "/" as its folder: cut to "", it would look the same as "spin.dat", which has
  // no folder.
  const PathCase cases[] = {
      {"/data/spin.dat", "/data/", "/data", "spin.dat"},
      {"/x.dat", "/", "/", "x.dat"},
      {"/opt/vorlamm/bin/Vorlamm", "/opt/vorlamm/bin/", "/opt/vorlamm/bin", "Vorlamm"},
      {"rel/dir/a.dat", "rel/dir/", "rel/dir", "a.dat"},
      {"a//b.dat", "a//", "a//", "b.dat"},
      {"D:x.dat", "", "", "D:x.dat"},  // ":" is an ordinary character on Linux
      {"spin.dat", "", "", "spin.dat"},
  };
  checkCases(cases, std::size(cases), kPosixSeparators);
}

TEST(PathOperations, ChangeFileExtReplacesOnlyAnExtensionOfTheName) {
  struct ExtCase {
    const char* path;
    // Brings its own dot. An empty one removes the old extension with its dot: "out.dat" becomes
    // "out".
    const char* extension;
    const char* expected;
    // Set for each row, since the same path, run.1\out, must give a different result under each
    // set.
    PathSeparators seps;
  };
  // Only the last dot after the last separator starts an extension: "a.b.c" becomes "a.b.spc",
  // while the dot in "run.1/out" belongs to the folder and ".spc" is appended.
  const ExtCase cases[] = {
      {"Test_5Hz.dat", ".spc", "Test_5Hz.spc", kPosixSeparators},
      {"Test_5Hz.spc", ".dat", "Test_5Hz.dat", kPosixSeparators},
      {"result", ".spc", "result.spc", kPosixSeparators},
      {"a.b.c", ".spc", "a.b.spc", kPosixSeparators},
      {"name.", ".spc", "name.spc", kPosixSeparators},
      {"run.1/out", ".spc", "run.1/out.spc", kPosixSeparators},
      {"run.1\\out", ".spc", "run.1\\out.spc", kWindowsSeparators},
      {"run.1\\out", ".spc", "run.spc", kPosixSeparators},  // "\" is no separator on Linux
      {"D:out", ".spc", "D:out.spc", kWindowsSeparators},
      {".profile", ".spc", ".spc", kPosixSeparators},
      {"out.dat", "", "out", kPosixSeparators},
      {"", ".dat", ".dat", kPosixSeparators},
  };
  for (const ExtCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ChangeFileExt(c.path, c.extension, c.seps), c.expected);
  }
}

}  // namespace
}  // namespace vorlamm
