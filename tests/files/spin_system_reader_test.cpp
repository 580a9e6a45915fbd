#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

#include "base/errors.h"
#include "files/spin_system_reader.h"
#include "platform.h"
#include "temp_dir.h"
#include "test_support.h"

using vorlamm::FloatError;
using vorlamm::IoError;
using vorlamm::SpinSystemReader;

namespace {

const char* const kMalformed = "入力値が数値ではありません";

const std::string kThreeSites =
    "3 sites\n"
    "400\n"
    "1.20 1.0 0.5\n"
    "2.35 2.0 0.5\n"
    "3.10 1.0 0.4\n"
    "exchange coefficients\n"
    "1.0 0.5\n"
    "0.0\n";

struct SpinSystem {
  int n = 0;
  double larmour = 0;
  std::vector<double> sites;         // shift, population, T2 of each site
  std::vector<double> coefficients;  // n(n-1)/2 of them
};

// Reads a file the way a run does.
SpinSystem readAll(SpinSystemReader&& reader) {
  SpinSystem s;
  s.n = reader.readInteger();
  reader.dropLine();
  s.larmour = reader.readReal();
  reader.dropLine();
  for (int j = 0; j < s.n; ++j) {
    for (int v = 0; v < 3; ++v) s.sites.push_back(reader.readReal());
    reader.dropLine();
  }
  reader.dropLine();
  for (int L = 0; L < s.n * (s.n - 1) / 2; ++L) s.coefficients.push_back(reader.readReal());
  reader.close();
  return s;
}

}  // namespace

TEST(SpinSystemReader, ReadsTheThreeSiteExampleInAnyCoefficientLayout) {
  const std::string layouts[] = {
      kThreeSites,
      "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5\n3.10 1.0 0.4\nexchange coefficients\n1.0\n0.5\n0.0\n",
      "3 sites\n400\n1.20 1.0 0.5\n2.35 2.0 0.5\n3.10 1.0 0.4\nexchange coefficients\n1.0 0.5 0.0",
      // Blank lines and indentation before a number, comments after the read numbers.
      "\n\n  3 sites, a comment\r\n400 MHz\r\n\n1.20 1.0 0.5 site A\r\n\t2.35 2.0 0.5\n3.10 1.0 0.4\n--\n "
      "1.0\n\n 0.5 0.0 trailing text never read",
  };
  TempDir dir;
  for (const auto& bytes : layouts) {
    SCOPED_TRACE(bytes);
    // From the file and from the same bytes in memory.
    for (const SpinSystem& s : {readAll(SpinSystemReader(dir.write("spin.dat", bytes))),
                                readAll(SpinSystemReader("spin.dat", bytes))}) {
      EXPECT_EQ(s.n, 3);
      EXPECT_EQ(s.larmour, 400);
      EXPECT_EQ(s.sites, (std::vector<double>{1.2, 1.0, 0.5, 2.35, 2.0, 0.5, 3.1, 1.0, 0.4}));
      EXPECT_EQ(s.coefficients, (std::vector<double>{1.0, 0.5, 0.0}));
    }
  }
}

TEST(SpinSystemReader, MissingNumbersReadAsZero) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    SpinSystem expected;
  };
  const Case cases[] = {
      {"empty file", "", {0, 0, {}, {}}},
      {"stops after the site lines", "2\n100\n1 1 1\n2 1 1\n", {2, 100, {1, 1, 1, 2, 1, 1}, {0}}},
      // Without a separator line the first coefficient line is dropped in its place.
      {"no separator line",
       "3\n100\n1 1 1\n2 1 1\n3 1 1\n7 8\n9\n",
       {3, 100, {1, 1, 1, 2, 1, 1, 3, 1, 1}, {9, 0, 0}}},
      // A CR alone does not end a line: dropping the rest of the count line takes all.
      {"CR-only lines", "2\r100\r1 1 1\r2 1 1\r--\r1\r", {2, 0, {0, 0, 0, 0, 0, 0}, {0}}},
      {"Ctrl-Z after the coefficients",
       "2\n100\n1 1 1\n2 1 1\n--\n5\x1a garbage",
       {2, 100, {1, 1, 1, 2, 1, 1}, {5}}},
      {"Ctrl-Z inside the site lines",
       "2\n100\n1 1\x1a 1\n2 1 1\n--\n5\n",
       {2, 100, {1, 1, 0, 0, 0, 0}, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const SpinSystem& s : {readAll(SpinSystemReader(dir.write("spin.dat", c.bytes))),
                                readAll(SpinSystemReader("spin.dat", c.bytes))}) {
      EXPECT_EQ(s.n, c.expected.n);
      EXPECT_EQ(s.larmour, c.expected.larmour);
      EXPECT_EQ(s.sites, c.expected.sites);
      EXPECT_EQ(s.coefficients, c.expected.coefficients);
    }
  }
}

TEST(SpinSystemReader, CutsLongTokens) {
  TempDir dir;
  // A 70-character real: its first 64 characters are one number, the rest the next.
  const std::string longReal = "1" + std::string(63, '0') + "123456";
  SpinSystemReader reals(dir.write("reals.dat", longReal + " 7"));
  EXPECT_EQ(reals.readReal(), 1e63);
  EXPECT_EQ(reals.readReal(), 123456);
  EXPECT_EQ(reals.readReal(), 7);

  // An integer is cut after 32 characters.
  SpinSystemReader integers(dir.write("ints.dat", std::string(31, '0') + "15"));
  EXPECT_EQ(integers.readInteger(), 1);
  EXPECT_EQ(integers.readInteger(), 5);
}

TEST(SpinSystemReader, MalformedNumbersAreIoError106) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "3\n400\n"},
      {"count written as a real", "3.0\n400\n"},
      {"decimal comma", "1\n400,0\n"},
      {"blank line before the caption becomes the separator", "1\n100\n1 1 1\n\ncaption\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.dat", c.bytes);
    EXPECT_THROW_MSG(
        {
          // Read like a two-site run would, far enough to meet the bad token.
          SpinSystemReader reader(path);
          const int n = reader.readInteger();
          reader.dropLine();
          reader.readReal();
          reader.dropLine();
          for (int j = 0; j < n; ++j) {
            for (int v = 0; v < 3; ++v) reader.readReal();
            reader.dropLine();
          }
          reader.dropLine();
          reader.readReal();
        },
        IoError, kMalformed);
  }
}

TEST(SpinSystemReader, TooLargeARealIsAnOverflow) {
  TempDir dir;
  SpinSystemReader reader(dir.write("big.dat", "1e309"));
  EXPECT_THROW_MSG(reader.readReal(), FloatError, "浮動小数点数のオーバーフロー");
}

TEST(SpinSystemReader, AReadOperationReportsItsMalformedNumberWhenComplete) {
  const char* const kOverflow = "浮動小数点数のオーバーフロー";
  struct Case {
    const char* line;
    const char* message;
    double next;
  };
  const Case cases[] = {
      // The site line is one operation: its later numbers are still read.
      {"abc 1e400 1\n7\n", kOverflow, 0}, {"1 abc 1e400\n7\n", kOverflow, 0},
      {"1e400 abc 1\n7\n", kOverflow, 0}, {"abc 2 1,5\n7\n", kMalformed, 7},
      {"1 2 3x\n7\n", kMalformed, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SpinSystemReader reader("spin.dat", c.line);
    double site[3] = {};
    try {
      reader.readReals(site);
      ADD_FAILURE() << "no error";
    } catch (const vorlamm::Error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    if (c.next != 0) {
      reader.dropLine();
      EXPECT_EQ(reader.readReal(), c.next) << "the operation stopped before its last number";
    }
  }

  // A coefficient is an operation of its own: its malformed number is reported at once.
  SpinSystemReader coefficients("spin.dat", "abc 1e400");
  EXPECT_THROW_MSG(coefficients.readReal(), IoError, kMalformed);
  EXPECT_THROW_MSG(coefficients.readReal(), FloatError, kOverflow);
}

TEST(SpinSystemReader, OpeningFailuresCarryTheirCodes) {
  TempDir dir;
  const std::string missingFile = dir.file("none.dat");
  const std::string missingFolder = dir.file("nowhere/spin.dat");
  const std::string longPath = dir.str() + "/" + std::string(260, 'a');
  std::filesystem::create_directory(dir.file("folder"));

  struct Case {
    std::string path;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {missingFile, 2, "指定されたファイルが見つかりません"},
      {missingFolder, 3, "不正なファイル名 - " + missingFolder},
      {longPath, 3, "不正なファイル名 - " + longPath},
      {dir.file("folder"), 5, "ファイルへのアクセスが拒否されました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      SpinSystemReader reader(c.path);
      ADD_FAILURE() << "opened";
    } catch (const IoError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Paths are UTF-8 text; on Windows they reach the system as UTF-16, not through the ANSI
// code page, which has no Japanese in most countries.
TEST(SpinSystemReader, OpensAFileInAFolderWithAJapaneseName) {
  TempDir dir;
  std::filesystem::create_directory(platform::nativePath(dir.file("データ")));
  const std::string path =
      dir.write("データ" + std::string(1, platform::kSeparator) + "スピン.dat", kThreeSites);
  EXPECT_EQ(readAll(SpinSystemReader(path)).larmour, 400);
}

// Windows reports failures that POSIX has no counterpart for, with codes that errno loses:
// a "?" in a name (123, errno's EINVAL) and a file another program holds without sharing
// (32, errno's EACCES, which would show the access-denied message).
TEST(SpinSystemReader, WindowsFailuresCarryTheSystemsCode) {
#if defined(_WIN32)
  TempDir dir;
  const std::string invalidName = dir.file("a?.dat");
  const std::string locked = dir.write("locked.dat", kThreeSites);
  int holder = -1;
  ASSERT_EQ(::_wsopen_s(&holder, platform::nativePath(locked).c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW, 0),
            0);
  struct Case {
    std::string path;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {invalidName, 123, "I/O エラー 123"},
      {locked, 32, "I/O エラー 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      SpinSystemReader reader(c.path);
      ADD_FAILURE() << "opened";
    } catch (const IoError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  ::_close(holder);
#else
  GTEST_SKIP() << "\"?\" is an ordinary character and files are not locked against reading on POSIX";
#endif
}

TEST(SpinSystemReader, ReadsTheSameUnderACommaDecimalLocale) {
  if (std::setlocale(LC_ALL, platform::kCommaDecimalLocale) == nullptr) {
    GTEST_SKIP() << platform::kCommaDecimalLocale << " is not installed";
  }
  TempDir dir;
  const SpinSystem s = readAll(SpinSystemReader(dir.write("spin.dat", kThreeSites)));
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(s.larmour, 400);
  EXPECT_EQ(s.sites[0], 1.2);
  EXPECT_EQ(s.coefficients[1], 0.5);
}
