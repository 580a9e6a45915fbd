#pragma once
// Helpers of the spectrum format tests: the fixture folder, and errors compared with "/"
// as the separator, since paths joined by the readers take the platform's separator.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "test_support.h"

// Returns the path of a file under tests/fixtures/spectra.
inline std::string spectraFixture(const std::string& name) { return fixturePath("spectra/" + name); }

// Returns the text with every "\" read as "/".
inline std::string withSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Expects `statement` to throw DataFileError whose message, with "\" read as "/", is
// `message`.
#define EXPECT_FILE_ERROR(statement, message)                                                \
  do {                                                                                       \
    try {                                                                                    \
      statement;                                                                             \
      ADD_FAILURE() << "expected DataFileError \"" << (message) << "\", nothing was thrown"; \
    } catch (const vorlamm::DataFileError& thrown_error_) {                                  \
      EXPECT_EQ(withSlashes(thrown_error_.what()), withSlashes(message));                    \
    } catch (const std::exception& other_error_) {                                           \
      ADD_FAILURE() << "expected DataFileError, got: " << other_error_.what();               \
    }                                                                                        \
  } while (false)
