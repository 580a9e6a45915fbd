#pragma once
// I/O errors numbered as the Windows file calls number them, with the messages shown for
// each code, and the mapping of the host system's errno values onto those codes.

#include <string>

#include "base/errors.h"

namespace vorlamm {

// The longest path, in characters, that the program opens or creates.
inline constexpr int kMaxPathLength = 259;
// The codes the programs tell apart, as the Windows file calls number them.
inline constexpr int kFileNotFoundCode = 2;      // the file does not exist in its folder
inline constexpr int kPathNotFoundCode = 3;      // a folder on the path is missing, or the path is too long
inline constexpr int kTooManyOpenFilesCode = 4;  // the process has no descriptor left
inline constexpr int kAccessDeniedCode = 5;      // not allowed, or not a regular file
inline constexpr int kDiskFullCode = 112;        // no space left on the disk
// The code of a malformed number in a text file.
inline constexpr int kMalformedNumberCode = 106;

// Returns the I/O error for a code, with the message of that code; `path` fills the
// message of code 3.
IoError makeIoError(int code, const std::string& path);

// Returns the Windows-numbered code for a failed file call's errno on `path`. On Windows
// the system's own code of that call is taken when there is one; read it right after the
// failure, with clearSystemError() called before the call.
int ioCodeFromErrno(int err, const std::string& path);

// Returns the number of characters (not bytes) of a UTF-8 path.
std::size_t pathLength(const std::string& path);

// Throws the I/O error of code 3 when the path is longer than the limit.
void checkPathLength(const std::string& path);

}  // namespace vorlamm
