#include "files/spin_system_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/errors.h"
#include "files/system_files.h"

namespace vorlamm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLineEnd = "\r\n";

// Returns the text of a number of the file, refusing what the format cannot hold.
std::string fileNumber(double value, const std::string& fileName, const std::string& what) {
  if (!std::isfinite(value)) throw FileWriteError(fileName, what + " is not a finite number");
  return shortestRealText(value);
}

std::string reasonOf(const std::error_code& error) { return error.message(); }

// The file a save replaces: a symbolic link stays and the file it names is replaced.
fs::path saveTarget(const fs::path& path) {
  std::error_code error;
  if (fs::is_symlink(path, error)) {
    fs::path target = fs::weakly_canonical(path, error);
    if (!error) return target;
  }
  return path;
}

// The temporary file of a save, beside the target, so that the rename stays on one
// file system.
fs::path temporaryFor(const fs::path& target) {
  fs::path name = target.filename();
  name += ".saving";
  return target.parent_path() / name;
}

}  // namespace

std::string shortestRealText(double value) {
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  if (result.ec != std::errc()) throw InternalError("a double did not fit its text buffer");
  return std::string(text, result.ptr);
}

namespace {

// Returns the count line's text after the count: "site" or "sites" as N takes it when
// there is no title, else the title with a leading "site" or "sites" made to agree with N.
std::string countText(std::size_t n, const std::string& title) {
  const std::string word = n == 1 ? "site" : "sites";
  if (title.empty()) return word;
  std::size_t end = 0;
  while (end < title.size() && ((title[end] >= 'a' && title[end] <= 'z') || (title[end] >= 'A' && title[end] <= 'Z')))
    ++end;
  const std::string first = title.substr(0, end);
  return first == "site" || first == "sites" ? word + title.substr(end) : title;
}

}  // namespace

std::string spinSystemText(const SpinSystemValues& system, const std::string& fileName, const std::string& title) {
  const std::size_t n = system.sites.size();
  if (system.coefficients.size() != pairCount(n)) {
    throw InternalError("a spin system of " + std::to_string(n) + " sites needs " +
                        std::to_string(pairCount(n)) + " exchange coefficients, not " +
                        std::to_string(system.coefficients.size()));
  }
  std::string text;
  text += std::to_string(n) + ' ' + countText(n, title) + kLineEnd;
  text += fileNumber(system.mhz, fileName, "the spectrometer frequency") + " MHz" + kLineEnd;
  for (std::size_t j = 0; j < n; ++j) {
    const SiteValues& site = system.sites[j];
    const std::string name = "site " + std::to_string(j + 1);
    text += fileNumber(site.shift, fileName, "the shift of " + name) + ' ' +
            fileNumber(site.population, fileName, "the population of " + name) + ' ' +
            fileNumber(site.T2, fileName, "the T2 of " + name) + "   " + name + kLineEnd;
  }
  // The reader skips this line whole; the coefficients after it must be numbers only.
  text += "exchange coefficients in pair order (1,2), (1,3), ..., (n-1,n)";
  text += kLineEnd;
  for (std::size_t a = 0; a + 1 < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      if (b > a + 1) text += ' ';
      // Appended piece by piece: GCC 12 at -O3 takes "(" + std::string(...) for an
      // overlapping memcpy and warns (-Wrestrict) falsely.
      std::string what = "the coefficient of pair (";
      what += std::to_string(a + 1);
      what += ',';
      what += std::to_string(b + 1);
      what += ')';
      text += fileNumber(system.coefficients[pairIndex(n, a, b)], fileName, what);
    }
    text += kLineEnd;
  }
  return text;
}

void writeSpinSystemFile(const std::string& path, const SpinSystemValues& system, const std::string& title) {
  const std::string text = spinSystemText(system, path, title);
  const fs::path target = saveTarget(filesystemPath(path));
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) throw FileWriteError(path, "is not a regular file");

  const fs::path temporary = temporaryFor(target);
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      const int err = errno != 0 ? errno : EIO;
      throw FileWriteError(path,
                           "cannot be written: " + reasonOf(std::error_code(err, std::generic_category())));
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      const int err = errno != 0 ? errno : EIO;
      fs::remove(temporary, error);
      throw FileWriteError(path,
                           "cannot be written: " + reasonOf(std::error_code(err, std::generic_category())));
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    const std::string reason = reasonOf(error);
    fs::remove(temporary, error);
    throw FileWriteError(path, "cannot be replaced: " + reason);
  }
}

}  // namespace vorlamm
