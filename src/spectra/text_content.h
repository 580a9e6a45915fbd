#pragma once
// Telling text from binary data before a text reader parses it. A Bruker fid, ser or 2rr
// handed to a reader of text would otherwise be parsed as numbers and refused for its first
// bytes; it is refused as what it is instead, and when it lies in a Bruker experiment the
// message names the folder or the 1r to open.
//
// Only the first block of a file is looked at: a file is text unless that block holds a
// NUL byte or more than one control character in twenty (tab, line feed, carriage return
// and form feed are text; a real text file holds almost no others, random bytes without
// NUL about one in nine). Bytes above 0x7F are text, so UTF-8 and Latin-1 both pass, as
// JCAMP-DX files carry either. UTF-16 is told apart from binary data by its byte-order mark,
// or by NUL bytes at every other place only. Every file of the two npm test-data packages
// (bruker-data-test, jcamp-data-test) is told right: each fid, ser, 1r, 1i, 2rr and the like
// holds NUL bytes in its first block, and each parameter, title and JCAMP-DX file is text.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlamm {

// The bytes at the start of a file that decide whether it is text.
inline constexpr std::size_t kTextBlockBytes = 4096;

// What the first block of a file holds.
enum class TextContent {
  Text,
  Utf16,         // text in UTF-16, with a byte-order mark or NUL bytes at every other place
  NulBytes,      // binary data holding NUL bytes
  ControlBytes,  // binary data, more than one byte in twenty a control character
};

// Returns what the first kTextBlockBytes bytes of `bytes` hold.
TextContent textContent(std::string_view bytes);

// Throws DataFileError "FILE: reason" when `bytes`, the content of the spectrum file
// `file`, are not text: the reason says what the file is and, when `file` lies in a Bruker
// experiment or processed-data folder (looked up on disk only then), which folder or 1r
// to open instead, or why none can be opened.
void requireSpectrumText(std::string_view bytes, const std::string& file);

// Throws DataFileError "FILE: reason" when `bytes`, the content of `file`, are not text,
// without looking at the folders around it: for the parameter files of an experiment.
void requireText(std::string_view bytes, const std::string& file);

}  // namespace vorlamm
