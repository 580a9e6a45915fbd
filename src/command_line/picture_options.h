#pragma once
// The pictures the programs draw, as their command lines name them: PNG or SVG by the file
// name's extension, at a size in pixels. No Qt here; the plot library draws them.

#include <optional>
#include <string>
#include <string_view>

#include "command_line/command_line.h"

namespace vorlamm {

enum class PictureFormat { Png, Svg };

// A picture's size in pixels.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// The size of a picture when none is asked for, the viewer's and the programs' alike.
inline constexpr PictureSize kDefaultPictureSize{1200, 800};
// The largest width or height a picture may be asked for.
inline constexpr int kMaxPictureSide = 20000;

// Returns whether `text` ends with `lowerSuffix` (written in lower case), in any case.
bool endsWithNoCase(std::string_view text, std::string_view lowerSuffix);

// Returns the format a file name's extension asks for (".png" or ".svg", in any case).
std::optional<PictureFormat> pictureFormatOf(std::string_view path);

// Returns a handler for an option naming a picture file: it stores the name in `path`, and
// refuses a name that does not end in .png or .svg.
ValueHandler pictureFileOption(std::string& path);

// Returns a handler for an option giving a picture's size as "WIDTHxHEIGHT": it stores
// the size in `size`, each side from 1 to kMaxPictureSide pixels.
ValueHandler pictureSizeOption(PictureSize& size);

}  // namespace vorlamm
