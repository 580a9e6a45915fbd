// A run that fails, wherever it fails, leaves the process with the descriptors it had; a
// FIFO in place of any of its files stops it at once with code 5.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/errors.h"
#include "core/calc_run.h"
#include "recording_notifier.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace vorlamm;

TEST(RunDescriptors, FailedRunsLeaveNoDescriptorOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  dir.write("good.dat", "1\n100\n0 1 1\n--\n");
  dir.write("malformed.dat", "2\n100\n0 1 1\n1 abc 1\n--\n1\n");
  // At 0 Hz the value is 10000 * T2 = 1e309: the grid fails at its middle point.
  dir.write("overflow.dat", "1\n100\n0 1 1e305\n--\n");

  struct Case {
    const char* name;
    std::string in, out, message;
  };
  const Case cases[] = {
      {"spin-system file missing", "none.dat", "Out.dat", "指定されたファイルが見つかりません"},
      {"spin-system file is a folder", "folder", "Out.dat", "ファイルへのアクセスが拒否されました"},
      {"malformed number", "malformed.dat", "Out.dat", "入力値が数値ではありません"},
      {"float error mid-grid", "overflow.dat", "Out.dat", "浮動小数点数のオーバーフロー"},
      {"output file is a folder", "good.dat", "folder", "ファイルへのアクセスが拒否されました"},
      {"output folder missing", "good.dat", "none/Out.dat", "不正なファイル名 - " + dir.file("none/Out.dat")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunInputs in;
    in.Dir = dir.str();
    in.fields.inFile = c.in;
    in.fields.outFile = c.out;
    in.fields.point = std::string("3");
    in.fields.debug = true;  // the debug listing is open when the run fails
    RecordingNotifier notifier;
    const int before = openDescriptorCount();
    try {
      calculationRun(in, notifier);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(openDescriptorCount(), before);
  }
}

TEST(RunDescriptors, AFifoInPlaceOfAnyFileStopsTheRunAtOnce) {
  ::alarm(60);  // a run that blocked on a FIFO would otherwise hang the test
  TempDir dir;
  dir.write("good.dat", "1\n100\n0 1 1\n--\n");
  makeFifo(dir.file("fifo"));
  struct Case {
    const char* name;
    std::string in, out;
    bool debug;
  };
  const Case cases[] = {
      {"spin-system file", "fifo", "Out.dat", false},
      {"output file", "good.dat", "fifo", false},
      {"debug listing", "good.dat", "Out.dat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("debug.txt"));
    if (c.debug) makeFifo(dir.file("debug.txt"));
    RunInputs in;
    in.Dir = dir.str();
    in.fields.inFile = c.in;
    in.fields.outFile = c.out;
    in.fields.debug = c.debug;
    RecordingNotifier notifier;
    try {
      calculationRun(in, notifier);
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_EQ(error.code(), 5);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
  }
  ::alarm(0);
}
