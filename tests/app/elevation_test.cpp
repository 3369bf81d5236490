// The commands the window and the start-up run to start this program again.
#include "core/app/elevation.h"

#include <gtest/gtest.h>

#include "core/platform/privileged_launch.h"

namespace quarvel {
namespace {

using Argv = std::vector<std::string>;

// The expected argv is built in this order: the launcher; "env" with the display variables, but
// only when there are any; the program; the switches as received, with /runningas=1 added once
// after them; and "--" with the target, but only when the target is non-empty.
TEST(Elevation, RelaunchCarriesSwitchesDisplayAndTargets) {
  const Argv display = {"DISPLAY=:1", "XAUTHORITY=/run/user/1000/xauth x",
                        "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/run/user/1000"};
  struct Case {
    const char* name;
    Argv args;
    Argv display;
    Argv targets;
    Argv expected;
  };
  const Case cases[] = {
      {"switches as received, /runningas added, target with blanks as one element",
       {"/Export=/tmp/my list.csv", "--debug", "/home/ann/My Files"},
       display,
       {"/home/ann/My Files"},
       {"/usr/bin/pkexec", "env", "DISPLAY=:1", "XAUTHORITY=/run/user/1000/xauth x",
        "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/run/user/1000", "/opt/q/quarvel",
        "/Export=/tmp/my list.csv", "--debug", "/runningas=1", "--", "/home/ann/My Files"}},
      {"an elevated instance relaunching again carries /runningas once",
       {"/runningas=1", "/debug"},
       {},
       {"/dev/sdb1"},
       {"/usr/bin/pkexec", "/opt/q/quarvel", "/debug", "/runningas=1", "--", "/dev/sdb1"}},
      {"no target: nothing after the switches",
       {"/admin"},
       {},
       {""},
       {"/usr/bin/pkexec", "/opt/q/quarvel", "/admin", "/runningas=1"}},
      {"a target that looks like a switch stays a target behind --",
       {},
       {},
       {"/export=x"},
       {"/usr/bin/pkexec", "/opt/q/quarvel", "/runningas=1", "--", "/export=x"}},
  };
  // The trace names the failing case by its description.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RelaunchElevatedCommand(CommandLine(c.args), "/usr/bin/pkexec", c.display,
                                      "/opt/q/quarvel", c.targets),
              c.expected);
  }
}

// A restart keeps every switch, /runningas included, but replaces the old target with the new one
// after "--". With no switches and no target, only the program is left. A new instance gets no
// switches at all.
TEST(Elevation, RestartKeepsTheSwitchesAndNewInstanceHasNone) {
  const CommandLine cl({"/runningas=1", "/filter='*.iso'", "/srv/old target"});
  EXPECT_EQ(RestartProgramCommand(cl, "/opt/q/quarvel", "/mnt/new target"),
            (Argv{"/opt/q/quarvel", "/runningas=1", "/filter='*.iso'", "--", "/mnt/new target"}));
  EXPECT_EQ(RestartProgramCommand(CommandLine(), "/opt/q/quarvel", ""), Argv{"/opt/q/quarvel"});
  EXPECT_EQ(NewInstanceCommand("/opt/q/quarvel"), Argv{"/opt/q/quarvel"});
}

// Exit codes 126 and 127 each have a distinct message. Other codes, success included, give
// nullptr.
TEST(Elevation, PkexecRefusalsHaveTheirOwnMessages) {
  ASSERT_NE(RelaunchFailureMessage(126), nullptr);
  ASSERT_NE(RelaunchFailureMessage(127), nullptr);
  EXPECT_STRNE(RelaunchFailureMessage(126), RelaunchFailureMessage(127));
  EXPECT_EQ(RelaunchFailureMessage(0), nullptr);
  EXPECT_EQ(RelaunchFailureMessage(1), nullptr);
}

TEST(Elevation, ShellFormQuotesWhatTheShellWouldSplitOrExpand) {
  struct Case {
    std::string word;
    std::string quoted;
  };
  // A word with no blanks, quotes, "$" or wildcards is kept as it is. Any other word is wrapped in
  // single quotes, an inner ' becomes '\'', and the empty word becomes ''.
  const Case cases[] = {
      {"/dev/sdb1", "/dev/sdb1"},
      {"DISPLAY=:0", "DISPLAY=:0"},
      {"/home/ann/My Files", "'/home/ann/My Files'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"*.iso", "'*.iso'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.word), c.quoted) << c.word;
  // The quoted words are joined with single spaces.
  EXPECT_EQ(ShellCommandLine({"/usr/bin/pkexec", "/opt/q/quarvel", "--", "/a b"}),
            "/usr/bin/pkexec /opt/q/quarvel -- '/a b'");
}

}  // namespace
}  // namespace quarvel
