/*
 * Checks the two steps that turn a failed system call into a message: ioCodeFromErrno maps errno
 * and the path to a Windows-style code, and makeIoError gives that code its Japanese text. Each
 * step has its own table, so a failure shows which one broke.
 */
#include "files/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/system_files.h"
#include "temp_dir.h"

using vorlamm::ioCodeFromErrno;
using vorlamm::makeIoError;

// Codes 32 and 112 have no text of their own and fall back to the general message with the number.
// Of these messages, only the one for code 3 includes the path.
TEST(IoError, MessagesByCode) {
  struct Case {
    int code;
    std::string message;
  };
  const Case cases[] = {
      {2, "指定されたファイルが見つかりません"},
      {3, "不正なファイル名 - /data/x.dat"},
      {4, "開かれたファイルが多すぎます。"},
      {5, "ファイルへのアクセスが拒否されました"},
      {106, "入力値が数値ではありません"},
      {32, "I/O エラー 32"},
      {112, "I/O エラー 112"},
  };
  for (const auto& c : cases) {
    const auto error = makeIoError(c.code, "/data/x.dat");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

TEST(IoError, HostErrorsMapOntoWindowsCodes) {
  TempDir dir;
  struct Case {
    int err;
    std::string path;
    int code;
  };
  // ENOENT gives 2 when the file's directory exists and 3 when it does not, hence the real
  // temporary directory. EIO passes through unchanged.
  const Case cases[] = {
      {ENOENT, dir.file("none.dat"), 2}, {ENOENT, dir.file("nowhere/none.dat"), 3},
      {ENOTDIR, dir.file("a"), 3},       {ENAMETOOLONG, dir.file("a"), 3},
      {EACCES, dir.file("a"), 5},        {EPERM, dir.file("a"), 5},
      {EROFS, dir.file("a"), 5},         {EISDIR, dir.file("a"), 5},
      {EMFILE, dir.file("a"), 4},        {ENFILE, dir.file("a"), 4},
      {ENOSPC, dir.file("a"), 112},
#ifdef EDQUOT
      {EDQUOT, dir.file("a"), 112},
#endif
      {EIO, dir.file("a"), EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    vorlamm::clearSystemError();  // no system code of an earlier call: the errno decides
    EXPECT_EQ(ioCodeFromErrno(c.err, c.path), c.code);
  }
}
