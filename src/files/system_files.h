#pragma once
// The file-system calls whose form differs between platforms, behind one interface: our
// text is UTF-8, which POSIX takes as it is and Windows must receive as UTF-16 through the
// wide calls (the narrow ones read the ANSI code page); Windows files also open in text
// mode unless asked for binary.

#include <filesystem>
#include <string>

namespace vorlamm {

// Returns the path named by UTF-8 text.
std::filesystem::path filesystemPath(const std::string& utf8);

// Opens a file as open(2) does, in binary mode; returns the descriptor or -1 with the
// error left for ioCodeFromErrno.
int openPath(const std::string& path, int flags, int mode = 0);

// Whether opening a folder fails (Windows: access denied) instead of giving a descriptor
// whose type can be checked (POSIX).
#if defined(_WIN32)
inline constexpr bool kFoldersRefusedAtOpen = true;
#else
inline constexpr bool kFoldersRefusedAtOpen = false;
#endif

// Returns whether the path names something that exists and is no regular file; leaves
// the error of an earlier failed call as it was.
bool namesNonRegularFile(const std::string& path);

// Clears what a failed file call leaves behind (errno, and on Windows the system's own
// code), so that the next failure is read alone.
void clearSystemError();

}  // namespace vorlamm
