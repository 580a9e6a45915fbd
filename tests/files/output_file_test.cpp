// The output file in both styles, byte for byte, and what it holds after a failure.

#include "files/output_file.h"

#include <fcntl.h>
#if !defined(_WIN32)
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

#include "base/errors.h"
#include "files/disk_run_files.h"
#include "five_point_output.h"
#include "platform.h"
#include "temp_dir.h"
#include "test_support.h"

using namespace vorlamm;

namespace {

// The values a run hands over, owning the arrays the spans point into.
struct Spectrum {
  std::vector<double> nyu;
  std::vector<double> Spect;
  RunOutput output;

  Spectrum(std::vector<double> frequencies, std::vector<double> values)
      : nyu(std::move(frequencies)), Spect(std::move(values)) {
    output.points = static_cast<std::int32_t>(nyu.size());
    output.nyu = nyu;
    output.Spect = Spect;
  }
  // A copy's spans point into its own arrays.
  Spectrum(const Spectrum& other) : nyu(other.nyu), Spect(other.Spect), output(other.output) {
    output.nyu = nyu;
    output.Spect = Spect;
  }
  Spectrum& operator=(const Spectrum&) = delete;
};

constexpr int kCannotMount = 77;

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Larmour 100 MHz, Start -10.0, Last 10.0, 5 points, two sites.
Spectrum workedExample(int outStyle) {
  Spectrum s({-1000, -500, 0, 500, 1000}, {0.5, 1, 4, 2, 0.25});
  s.output.nyu1 = 1000;
  s.output.nyu2 = -1000;
  s.output.Larmour = 100;
  s.output.MaxSpec = 4;
  s.output.MinSpec = 0.25;
  s.output.N = 2;
  s.output.fields.outStyle = outStyle;
  // Assigned as strings, not bare literals: GCC 12 at -O3 gives a false -Wrestrict
  // warning on a literal assigned to a member of the returned object.
  s.output.fields.inFile = std::string("Spin.dat");
  s.output.fields.start = std::string("-10.0");
  s.output.fields.last = std::string("10.0");
  s.output.fields.rate = std::string("564.67");
  s.output.fields.point = std::string("5");
  return s;
}

// Writes the output as a run does and returns the file's bytes.
std::string writeOutput(const TempDir& dir, const RunOutput& output) {
  DiskRunFiles files;
  files.writeOutputFile(dir.file("Out.dat"), output);
  return dir.read("Out.dat");
}

TEST(OutputFile, WorkedExamples) {
  struct Case {
    int outStyle;
    const char* text;
  };
  // Every style index but 0 is the spc style: 1, and -1 when nothing is selected.
  const Case cases[] = {{0, kFivePointXy}, {1, kFivePointSpc}, {-1, kFivePointSpc}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outStyle);
    TempDir dir;
    EXPECT_EQ(writeOutput(dir, workedExample(c.outStyle).output), c.text);
  }
}

TEST(OutputFile, CommaDecimalLocaleWritesTheSameBytes) {
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  const std::locale savedCpp;
  ASSERT_NE(std::setlocale(LC_ALL, platform::kCommaDecimalLocale), nullptr)
      << "the " << platform::kCommaDecimalLocale << " locale is missing";
  if (platform::kCppLocales) std::locale::global(std::locale(platform::kCommaDecimalLocale));
  TempDir dir;
  const std::string xy = writeOutput(dir, workedExample(0).output);
  const std::string spc = writeOutput(dir, workedExample(1).output);
  std::locale::global(savedCpp);
  std::setlocale(LC_ALL, savedC.c_str());
  EXPECT_EQ(xy, kFivePointXy);
  EXPECT_EQ(spc, kFivePointSpc);
}

// Each quotient and difference of the spc style is written from its extended value:
// rounded to a double first, 1/109 would end in ...551 and the scale 1.000000000000005 -
// 1.111e-16 would be written 1.00000000000000.
TEST(OutputFile, SpcNumbersComeFromTheirExtendedValues) {
  struct Case {
    std::vector<double> Spect;  // MinSpec first, MaxSpec last
    double Larmour;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 109},
       109,
       "3\r\n"
       " 9.17431192660550E-0003 -4.58715596330275E-0003  0.00000000000000E+0000  5.00000000000000E-0001\r\n"
       " 1.09000000000000E+0002 0.0\r\n"
       " 1.00000000000000E+0000  9.17431192660550E-0003  0.00000000000000E+0000\r\n"},
      {{1.111e-16, 0.5, 1.000000000000005},
       1,
       "3\r\n"
       " 1.00000000000000E+0000 -5.00000000000000E-0001  0.00000000000000E+0000  5.00000000000000E-0001\r\n"
       " 1.00000000000001E+0000 0.0\r\n"
       " 1.00000000000000E+0000  4.99999999999998E-0001  1.11099999999999E-0016\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Spectrum s({0, 0.5, 1}, c.Spect);
    s.output.nyu1 = 1;
    s.output.nyu2 = 0;
    s.output.Larmour = c.Larmour;
    s.output.MaxSpec = c.Spect.back();
    s.output.MinSpec = c.Spect.front();
    s.output.fields.outStyle = 1;
    TempDir dir;
    const std::string written = writeOutput(dir, s.output);
    EXPECT_EQ(written.substr(0, written.find("////")), c.text);
  }
}

TEST(OutputFile, XyFieldsRoundAndWiden) {
  Spectrum s({-12345678.5, 0.1, 0.2, 0.3}, {1234.5678, -0.0001, -0.0, -1234.5678});
  s.output.fields.outStyle = 0;
  TempDir dir;
  EXPECT_EQ(writeOutput(dir, s.output),
            "-12345678.5000000 1234.568\r\n"
            "      0.1000000  -0.000\r\n"
            "      0.2000000   0.000\r\n"
            "      0.3000000 -1234.568\r\n");
}

TEST(OutputFile, StartEqualToLastInXy) {
  Spectrum s({500, 500, 500}, {2, 2, 2});
  s.output.nyu1 = s.output.nyu2 = 500;
  s.output.Larmour = 100;
  s.output.MaxSpec = s.output.MinSpec = 2;
  s.output.fields.outStyle = 0;
  TempDir dir;
  EXPECT_EQ(writeOutput(dir, s.output),
            "    500.0000000   2.000\r\n"
            "    500.0000000   2.000\r\n"
            "    500.0000000   2.000\r\n");
}

TEST(OutputFile, NoPointsInXyLeavesAnEmptyFile) {
  for (std::int32_t points : {0, -5}) {
    SCOPED_TRACE(points);
    Spectrum s({}, {});
    s.output.points = points;
    s.output.fields.outStyle = 0;
    TempDir dir;
    EXPECT_EQ(writeOutput(dir, s.output), "");
  }
}

// The spc style stops at a floating-point error and the file keeps the lines before it.
TEST(OutputFile, SpcFailuresKeepTheLinesWrittenBefore) {
  struct Case {
    const char* name;
    Spectrum spectrum;
    const char* message;
    const char* text;
  };
  auto spectrum = [](std::vector<double> nyu, std::vector<double> Spect, std::int32_t points, double nyu1,
                     double nyu2, double Larmour, double extreme) {
    Spectrum s(std::move(nyu), std::move(Spect));
    s.output.points = points;
    s.output.nyu1 = nyu1;
    s.output.nyu2 = nyu2;
    s.output.Larmour = Larmour;
    s.output.MaxSpec = s.output.MinSpec = extreme;
    s.output.fields.outStyle = 1;
    return s;
  };
  const char* const invalid = "不正な浮動小数点数演算命令";
  const char* const byZero = "0 による浮動小数点数除算";
  const Case cases[] = {
      {"Larmour 0: the axis line divides 0 by 0", spectrum({0, 0, 0}, {1, 2, 3}, 3, 0, 0, 0, 0), invalid,
       "3\r\n"},
      {"Start equal to Last: division by zero at the first value",
       spectrum({500, 500, 500}, {2, 2, 2}, 3, 500, 500, 100, 2), byZero,
       "3\r\n"
       " 5.00000000000000E+0000  0.00000000000000E+0000  5.00000000000000E+0002  0.00000000000000E+0000\r\n"
       " 0.00000000000000E+0000 0.0\r\n"},
      {"equal extremes with a last value of 0: invalid operation",
       spectrum({500, 500, 500}, {0, 0, 0}, 3, 500, 500, 100, 0), invalid,
       "3\r\n"
       " 5.00000000000000E+0000  0.00000000000000E+0000  5.00000000000000E+0002  0.00000000000000E+0000\r\n"
       " 0.00000000000000E+0000 0.0\r\n"},
      {"no points: points - 1 is -1", spectrum({}, {}, 0, 1000, -1000, 100, 0), invalid,
       "0\r\n"
       " 1.00000000000000E+0001  2.00000000000000E+0001 -1.00000000000000E+0003 -2.00000000000000E+0003\r\n"
       " 0.00000000000000E+0000 0.0\r\n"},
      {"the smallest count: points - 1 is -2147483649, not a wrapped 2147483647",
       spectrum({}, {}, INT32_MIN, 2147483649.0, 0, 1, 0), invalid,
       "-2147483648\r\n"
       " 2.14748364900000E+0009  1.00000000000000E+0000  0.00000000000000E+0000 -1.00000000000000E+0000\r\n"
       " 0.00000000000000E+0000 0.0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiskRunFiles files;
    EXPECT_THROW_MSG(files.writeOutputFile(dir.file("Out.spc"), c.spectrum.output), FloatError, c.message);
    EXPECT_EQ(dir.read("Out.spc"), c.text);
  }
}

TEST(OutputFile, ExistingFileUntouchedWhenTheNewOneCannotBeCreated) {
  TempDir dir;
  // A folder name long enough to take the path past 259 characters.
  const std::string longFolder = dir.str() + "/" + std::string(250, 'a');
  std::filesystem::create_directory(longFolder);
  const std::string longPath = longFolder + "/Out.dat";
  writeFile(longPath, "earlier result\r\n");
  const std::string missingFolderPath = dir.file("missing/Out.dat");

  DiskRunFiles files;
  EXPECT_THROW_MSG(files.writeOutputFile(longPath, workedExample(0).output), IoError,
                   "不正なファイル名 - " + longPath);
  EXPECT_EQ(readBytes(longPath), "earlier result\r\n");
  EXPECT_THROW_MSG(files.writeOutputFile(missingFolderPath, workedExample(0).output), IoError,
                   "不正なファイル名 - " + missingFolderPath);
  EXPECT_FALSE(dir.exists("missing"));
}

// Runs `body` in a child process in which `folder` is a full file system: a 4 KiB tmpfs
// mounted there in a mount namespace of the child's own (and a user namespace when not
// root), filled up. Returns body's exit status, or -1 when no such file system can be
// made on this machine.
int runOnFullFileSystem(const std::string& folder, int (*body)(const std::string& folder)) {
#if defined(_WIN32)
  // Windows has no small file system to mount for a process; the test is skipped there.
  (void)folder;
  (void)body;
  return -1;
#else
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kCannotMount);
    if (uid != 0) {
      // Files on the new file system need the user's ids mapped inside the namespace.
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0) {
      ::_exit(kCannotMount);
    }
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0666);
    const std::string block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    ::_exit(body(folder));
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == kCannotMount ? -1 : WEXITSTATUS(status);
#endif
}

TEST(OutputFile, FullDiskIsAnIoError) {
  TempDir dir;
  const int status = runOnFullFileSystem(dir.str(), [](const std::string& folder) {
    try {
      DiskRunFiles().writeOutputFile(folder + "/Out.dat", workedExample(1).output);
    } catch (const IoError& error) {
      return std::string(error.what()) == "I/O エラー 112" ? 0 : 1;
    }
    return 2;
  });
  if (status < 0) GTEST_SKIP() << "no file system can be mounted here";
  EXPECT_EQ(status, 0) << "1: another error; 2: no error";
}

}  // namespace
