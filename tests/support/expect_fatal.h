// Death-test helper for fatal errors: the dying process prints to stderr, where the matcher
// looks, and must end with status 3.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/platform.h"

#define EXPECT_FATAL(statement, regex) \
  EXPECT_EXIT(                         \
      {                                \
        Sys_CaptureOutput(false);      \
        Sys_SetOutputStream(stderr);   \
        statement;                     \
      },                               \
      ::testing::ExitedWithCode(3), regex)
