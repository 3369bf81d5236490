// Tests that need something of the machine (root, FUSE, mkntfs and ntfs-3g, loop devices)
// skip when it is missing for a user without root. As root, which is how CI runs, everything
// they need can be had, so there a missing prerequisite fails the test instead of hiding it
// among the skips.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

// Use in a test body or SetUp: QUARVEL_REQUIRE(image_ok, reason). The switch keeps an else
// after the macro from binding to its inner if, as in gtest's own macros.
#define QUARVEL_REQUIRE(condition, reason)                              \
  switch (0)                                                            \
  case 0:                                                               \
  default:                                                              \
    if (condition) {                                                    \
    } else if (::geteuid() == 0)                                        \
      GTEST_FAIL() << "missing although running as root: " << (reason); \
    else                                                                \
      GTEST_SKIP() << (reason)
