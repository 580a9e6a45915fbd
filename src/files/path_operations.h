#pragma once
// Path operations on texts, with the platform's separators: "/" on Linux, "\" and the
// drive separator ":" on Windows. They only look at the text, never at the file system.

#include <string>
#include <string_view>

namespace vorlamm {

// The characters that end a folder part of a path.
struct PathSeparators {
  std::string_view folder;  // separators between folders, e.g. "\"
  std::string_view drive;   // the drive separator, e.g. ":", or empty
};

inline constexpr PathSeparators kWindowsSeparators{"\\", ":"};
inline constexpr PathSeparators kPosixSeparators{"/", ""};
#ifdef _WIN32
inline constexpr PathSeparators kPlatformSeparators = kWindowsSeparators;
#else
inline constexpr PathSeparators kPlatformSeparators = kPosixSeparators;
#endif

// Returns the text up to and including its last separator: the folder with its trailing
// separator, or "" when the text has none.
std::string ExtractFilePath(std::string_view path, PathSeparators seps = kPlatformSeparators);

// Returns the folder without its trailing separator, except that a root folder (the first
// character, or one after a drive or another separator) keeps it: "D:\" for "D:\x.dat",
// "D:\data" for "D:\data\x.dat", "/" for "/x.dat".
std::string ExtractFileDir(std::string_view path, PathSeparators seps = kPlatformSeparators);

// Returns the text after its last separator: the bare file name.
std::string ExtractFileName(std::string_view path, PathSeparators seps = kPlatformSeparators);

// Replaces the extension (from a last "." that lies after every separator) with
// `extension`, or appends `extension` when there is none; `extension` may be empty.
std::string ChangeFileExt(std::string_view path, std::string_view extension,
                          PathSeparators seps = kPlatformSeparators);

}  // namespace vorlamm
