#pragma once
// Helpers shared by the test suites.

#include <gtest/gtest.h>

#include <string>

// Expects `statement` to throw `type` whose what() equals `message` exactly.
#define EXPECT_THROW_MSG(statement, type, message)                                      \
  do {                                                                                  \
    try {                                                                               \
      statement;                                                                        \
      ADD_FAILURE() << "expected " #type " \"" << (message) << "\", nothing was thrown"; \
    } catch (const type& thrown_error_) {                                               \
      EXPECT_EQ(std::string(thrown_error_.what()), std::string(message));               \
    } catch (const std::exception& other_error_) {                                      \
      ADD_FAILURE() << "expected " #type ", got: " << other_error_.what();              \
    }                                                                                   \
  } while (false)
