// Only regular files are read or written: folders, FIFOs, sockets and devices are refused
// with code 5 before a byte moves, without blocking, and no failed open keeps a descriptor.

#include "files/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "files/spin_system_reader.h"
#include "files/text_file_writer.h"
#include "special_files.h"
#include "temp_dir.h"
#include "test_support.h"

using vorlamm::IoError;
using vorlamm::SpinSystemReader;
using vorlamm::TextFileWriter;

namespace {

const char* const kAccessDenied = "ファイルへのアクセスが拒否されました";

// Fails the test (SIGALRM ends the process) instead of letting an open that blocks hang it.
class HangGuard {
 public:
  HangGuard() { ::alarm(60); }
  ~HangGuard() { ::alarm(0); }
};

}  // namespace

TEST(RegularFile, OnlyRegularFilesAreRead) {
  HangGuard guard;
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  const BoundSocket socket(dir.file("socket"));
  const std::string paths[] = {
      dir.file("folder"),
      makeFifo(dir.file("fifo")),  // no writer: a blocking open would wait for one for ever
      socket.path(),
      "/dev/zero",  // endless: a reader that took it would never reach the end
      "/dev/null",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    try {
      SpinSystemReader reader(path);
      ADD_FAILURE() << "opened";
    } catch (const IoError& error) {
      EXPECT_EQ(error.code(), 5);
      EXPECT_STREQ(error.what(), kAccessDenied);
    }
  }
}

TEST(RegularFile, OnlyRegularFilesAreWritten) {
  HangGuard guard;
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  const BoundSocket socket(dir.file("socket"));
  const std::string lonelyFifo = makeFifo(dir.file("fifo"));
  // A FIFO with a reader would take the bytes if it were opened for writing.
  const std::string readFifo = makeFifo(dir.file("read-fifo"));
  const int fifoReader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);

  const std::string paths[] = {dir.file("folder"), lonelyFifo,  readFifo,
                               socket.path(),      "/dev/null", "/dev/full"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_THROW_MSG(TextFileWriter writer(path), IoError, kAccessDenied);
  }
  char byte = 0;
  EXPECT_LE(::read(fifoReader, &byte, 1), 0) << "bytes reached the FIFO";
  ::close(fifoReader);
  EXPECT_TRUE(std::filesystem::is_fifo(lonelyFifo));
}

TEST(RegularFile, FailedOpensKeepTheirCodeUnderALowDescriptorLimit) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  const std::string malformed = dir.write("spin.dat", "abc\n");

  // A limit just above the highest descriptor in use: a few leaked descriptors would turn
  // the expected code into code 4, "too many open files".
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highest + 4);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

  struct Failure {
    std::string name;
    int code;
  };
  std::vector<Failure> seen;
  auto expectCode = [&](const std::string& name, int code, auto&& open) {
    try {
      open();
      seen.push_back({name + ": opened", 0});
    } catch (const IoError& error) {
      if (error.code() != code) seen.push_back({name, error.code()});
    }
  };
  for (int i = 0; i < 1000; ++i) {
    expectCode("read a folder", 5, [&] { SpinSystemReader reader(dir.file("folder")); });
    expectCode("read a missing file", 2, [&] { SpinSystemReader reader(dir.file("none.dat")); });
    expectCode("write into a missing folder", 3, [&] { TextFileWriter writer(dir.file("none/out.dat")); });
    expectCode("write a folder", 5, [&] { TextFileWriter writer(dir.file("folder")); });
    expectCode("malformed number", 106, [&] {
      SpinSystemReader reader(malformed);
      reader.readReal();
    });
    if (!seen.empty()) break;
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (const Failure& failure : seen) ADD_FAILURE() << failure.name << " gave code " << failure.code;
}
