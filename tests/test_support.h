#pragma once
// Helpers shared by the test suites: the check of an exception's exact message, a file's
// bytes, and where the fixtures and the shipped examples are (add_unit_test names their
// folders in the environment, so every test finds them the same way).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Expects `statement` to throw `type` whose what() equals `message` exactly.
#define EXPECT_THROW_MSG(statement, type, message)                                       \
  do {                                                                                   \
    try {                                                                                \
      statement;                                                                         \
      ADD_FAILURE() << "expected " #type " \"" << (message) << "\", nothing was thrown"; \
    } catch (const type& thrown_error_) {                                                \
      EXPECT_EQ(std::string(thrown_error_.what()), std::string(message));                \
    } catch (const std::exception& other_error_) {                                       \
      ADD_FAILURE() << "expected " #type ", got: " << other_error_.what();               \
    }                                                                                    \
  } while (false)

// Returns the bytes of the file at `path` (UTF-8, the program's encoding of paths on every
// platform), or "<missing>" when it cannot be opened.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` to `path` (UTF-8), replacing what was there.
inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())),
                std::ios::binary | std::ios::trunc)
      << bytes;
}

// Returns the folder named by an environment variable that ctest sets; throws when the
// test runs without it, so that a missing fixture is never mistaken for an empty one.
inline std::string testDataFolder(const char* variable) {
  const char* folder = std::getenv(variable);
  if (folder == nullptr) {
    throw std::runtime_error(std::string(variable) + " is not set; run the test through ctest");
  }
  return folder;
}

// Returns the path of a file below tests/fixtures, such as "examples/three_sites.xy.dat".
inline std::string fixturePath(const std::string& name) {
  return testDataFolder("VORLAMM_FIXTURES") + "/" + name;
}

// Returns the path of a shipped example below examples/, such as "three_sites.dat".
inline std::string examplePath(const std::string& name) {
  return testDataFolder("VORLAMM_EXAMPLES") + "/" + name;
}
