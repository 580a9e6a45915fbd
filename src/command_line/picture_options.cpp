/*
 * Checks the picture options' text before storing it: a file name by its extension, a size by its
 * two sides. The handlers write through references, so the caller's variables must outlive them.
 */
#include "command_line/picture_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vorlamm {

namespace {

std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached, so "800px" is refused; a number too large for int comes back as an
  // error.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxPictureSide) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool endsWithNoCase(std::string_view text, std::string_view lowerSuffix) {
  // The length is compared first, since stepping back past the start of a shorter text would be
  // undefined.
  return text.size() >= lowerSuffix.size() &&
         std::equal(lowerSuffix.begin(), lowerSuffix.end(),
                    text.end() - static_cast<std::ptrdiff_t>(lowerSuffix.size()),
                    [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

std::optional<PictureFormat> pictureFormatOf(std::string_view path) {
  if (endsWithNoCase(path, ".png")) return PictureFormat::Png;
  if (endsWithNoCase(path, ".svg")) return PictureFormat::Svg;
  return std::nullopt;
}

ValueHandler pictureFileOption(std::string& path) {
  return [&path](const std::string& value) {
    if (!pictureFormatOf(value)) throw OptionValueError("a file name ending in .png or .svg");
    path = value;
  };
}

ValueHandler pictureSizeOption(PictureSize& size) {
  return [&size](const std::string& value) {
    // Splits at the first lower-case x: "1200x800" gives 1200 and 800, while "1x2x3" leaves "2x3"
    // as the height, which parseSide refuses.
    const std::size_t x = value.find('x');
    const std::string_view text = value;
    const std::optional<int> width = x == std::string::npos ? std::nullopt : parseSide(text.substr(0, x));
    const std::optional<int> height = x == std::string::npos ? std::nullopt : parseSide(text.substr(x + 1));
    if (!width || !height) {
      throw OptionValueError("WIDTHxHEIGHT in pixels (1 to " + std::to_string(kMaxPictureSide) + ")");
    }
    // Reached only when both sides are good, so a refused value leaves `size` as it was.
    size = {*width, *height};
  };
}

}  // namespace vorlamm
