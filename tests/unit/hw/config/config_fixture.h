// Test support: a configuration text loaded into the reader as if it were
// corvane.cfg, the global state the parsers fill reset between tests, and
// expectations for the configuration error report.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "config_reader.h"

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes text the file that the reader reads from its start.
  void Load(const std::string &text);
  std::string directory;
};

// The regular expression that matches text literally.
std::string Literal(const std::string &text);

// Runs statement on the loaded text and expects the configuration error
// report with the message (exit status 255).
#define EXPECT_CONFIG_ERROR(text, statement, message)                                        \
  EXPECT_EXIT(                                                                              \
      {                                                                                     \
        Load(text);                                                                         \
        statement;                                                                          \
      },                                                                                    \
      ::testing::ExitedWithCode(255), "Config Error: test.cfg:[0-9]+\n\n(.|\n)*\n" + Literal(message) + "\n")

// Expects the fatal-error path with the message (exit status 1).
#define EXPECT_CONFIG_FATAL(text, statement, message) \
  EXPECT_EXIT(                                        \
      {                                               \
        Load(text);                                   \
        statement;                                    \
      },                                              \
      ::testing::ExitedWithCode(1), "Fatal server error:\n" + Literal(message))
