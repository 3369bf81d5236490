/*
 * Checks how CommandLine splits its arguments into switches and plain targets. Switches come in
 * two forms, Windows "/name=value" and GNU "--name[=value]". The tests then check how
 * ParseCommandLineOptions turns those strings into typed options, with defaults for missing or
 * malformed values. IsHeadless decides from those options whether a run needs the window.
 * ApostrophesToQuotes and ReplaceDateTimePlaceholders rewrite filter and output-path text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "core/app/command_line.h"
#include "support/local_time.h"

namespace quarvel {
namespace {

// Moves the vector into the constructor. The list holds no program name, and targets are counted
// from 1.
CommandLine Parse(std::vector<std::string> args) {
  return CommandLine(std::move(args));
}

TEST(CommandLine, SwitchesAndPlainParameters) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    std::string expected_value;
    std::string expected_target;
  };
  // The first switch of a name wins in any letter case, even when its value is empty. A bare
  // switch reads "1", and an unknown "/name" is a path. "--" ends the switches, and a GNU
  // value-taking switch takes the next parameter as its value.
  const Case cases[] = {
      {{"/Export=x.csv", "/EXPORT=y.csv"}, "export", "x.csv", ""},
      {{"/export=a.csv", "/export=b.csv", "/home/ann"}, "export", "a.csv", "/home/ann"},
      {{"/export=", "/export=b.csv"}, "export", "", ""},  // the first switch wins, even empty
      {{"/debug", "/tmp/x"}, "debug", "1", "/tmp/x"},
      {{"--export=out.csv", "disk.img"}, "export", "out.csv", "disk.img"},
      {{"--debug"}, "debug", "1", ""},
      {{"/home/ann/Data", "/export=z.csv"}, "export", "z.csv", "/home/ann/Data"},
      {{"/exports=z.csv"}, "export", "", "/exports=z.csv"},  // not a known name: a path
      {{"--", "/debug", "/export=q"}, "export", "", "/debug"},
      {{"--export", "out.csv", "disk.img"}, "export", "out.csv", "disk.img"},
      {{"--summary", "disk.img"}, "summary", "1", "disk.img"},  // an on/off switch takes none
      {{"/export", "disk.img"}, "export", "1", "disk.img"},     // the Windows form is unchanged
      {{"/filter='*.tmp' | '*.bak'"}, "filter", "'*.tmp' | '*.bak'", ""},
  };
  for (const Case& c : cases) {
    CommandLine cl = Parse(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(cl.GetCommandLineParam(c.name), c.expected_value);
    // Target number 1 is the first plain parameter, or "" when there is none.
    EXPECT_EQ(cl.GetNonSwitchParam(1), c.expected_target);
  }
}

// Malformed GNU switches are usage errors naming the switch; the first one is reported.
TEST(CommandLine, UnknownAndValuelessGnuSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: the command line is usable
  };
  // A suggestion is offered only for near misses of public names. A value-taking switch fails when
  // nothing follows it or when the next parameter starts with a dash. When several problems occur,
  // only the first is reported.
  const Case cases[] = {
      {{"--exprot=x.csv", "t"}, "unknown switch --exprot; did you mean --export? (see --help)"},
      {{"--SUMARY"}, "unknown switch --SUMARY; did you mean --summary? (see --help)"},
      {{"--treemapimagewidht=5"},
       "unknown switch --treemapimagewidht; did you mean "
       "--treemapimagewidth? (see --help)"},
      {{"--frobnicate=1", "t"}, "unknown switch --frobnicate (see --help)"},
      {{"--runingas=1"}, "unknown switch --runingas (see --help)"},  // internal: not suggested
      {{"t", "--export"}, "switch --export needs a value: --export=VALUE or --export VALUE"},
      {{"--filter", "--summary", "t"},
       "switch --filter needs a value: --filter=VALUE or --filter VALUE"},
      {{"--export", "-x", "t"}, "switch --export needs a value: --export=VALUE or --export VALUE"},
      {{"--exprot", "--export"}, "unknown switch --exprot; did you mean --export? (see --help)"},
      {{"--export=", "t"}, ""},  // an empty value is given, and means "absent"
      {{"--", "--exprot=x"}, ""},
      {{"/exprot=x.csv"}, ""},  // a path, as every unknown "/" parameter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.args).UsageError(), c.error) << c.args.front();
  }
  // A value given as the next parameter is relaunched as one parameter.
  CommandLine spaced = Parse({"--export", "a b.csv", "t1", "t2"});
  // The split value is joined back as "--export=a b.csv" in quotes, so a relaunch passes it as one
  // parameter. The targets stay out of the switch list.
  EXPECT_EQ(spaced.GetSwitchParamsQuoted(), " \"--export=a b.csv\"");
  EXPECT_EQ(spaced.NonSwitchParams(), (std::vector<std::string>{"t1", "t2"}));
}

TEST(CommandLine, DefaultsAndQuotedSwitchList) {
  CommandLine cl = Parse({"/export=c:\\a.csv", "target", "/debug", "second"});
  // A switch that is absent returns the default given by the caller.
  EXPECT_EQ(cl.GetCommandLineParam("sortby", "7"), "7");
  EXPECT_EQ(cl.GetNonSwitchParam(2), "second");
  EXPECT_EQ(cl.GetNonSwitchParam(3), "");
  // Index 0 and an index past the last target both give "".
  EXPECT_EQ(cl.GetNonSwitchParam(0), "");
  // The switches keep their order and their exact text, and the targets are left out.
  EXPECT_EQ(cl.GetSwitchParamsQuoted(), " \"/export=c:\\a.csv\" \"/debug\"");
}

TEST(CommandLine, OptionBooleanRules) {
  struct Case {
    std::string arg;
    bool CommandLineOptions::*field;
    bool expected;
  };
  // The rules differ per option. exportfolders is on by default and only "0" turns it off, so "no"
  // keeps it on. exportalldates is on only for a non-zero number, so "yes" leaves it off.
  // treemapimagegray is on only for "1" or for a bare switch.
  const Case cases[] = {
      {"", &CommandLineOptions::exportfolders, true},
      {"/exportfolders=no", &CommandLineOptions::exportfolders, true},
      {"/exportfolders=0", &CommandLineOptions::exportfolders, false},
      {"/exportfiles=0", &CommandLineOptions::exportfiles, false},
      {"", &CommandLineOptions::exportpercentofparent, false},
      {"/exportpercentofparent=x", &CommandLineOptions::exportpercentofparent, true},
      {"/exportalldates=yes", &CommandLineOptions::exportalldates, false},
      {"/exportalldates=2", &CommandLineOptions::exportalldates, true},
      {"/exportalldates=0", &CommandLineOptions::exportalldates, false},
      {"/exportmftrecno=1", &CommandLineOptions::exportmftrecno, true},
      {"/exportallsizes=-1", &CommandLineOptions::exportallsizes, true},
      {"/exportsplitfilename=1", &CommandLineOptions::exportsplitfilename, true},
      {"/exportdrivecapacity=abc", &CommandLineOptions::exportdrivecapacity, false},
      {"/treemapimagegray=2", &CommandLineOptions::treemapimagegray, false},
      {"/treemapimagegray=1", &CommandLineOptions::treemapimagegray, true},
      {"/treemapimagegray", &CommandLineOptions::treemapimagegray, true},
      {"/treemapimagefreespace=yes", &CommandLineOptions::treemapimagefreespace, false},
      {"/treemapimageshowallocated=1", &CommandLineOptions::treemapimageshowallocated, true},
      {"", &CommandLineOptions::filterfullpathflag, true},
      {"/filterfullpath=0", &CommandLineOptions::filterfullpathflag, false},
      {"/filterfullpath=false", &CommandLineOptions::filterfullpathflag, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // An empty arg adds no parameter, which checks each option's default.
    if (!c.arg.empty()) args.push_back(c.arg);
    CommandLineOptions o = ParseCommandLineOptions(Parse(args));
    // The pointer to member picks which option field the case checks.
    EXPECT_EQ(o.*c.field, c.expected) << c.arg;
  }
}

TEST(CommandLine, OptionNumbersFallBackToDefaults) {
  struct Case {
    std::string arg;
    int32_t CommandLineOptions::*field;
    int32_t expected;
  };
  // A non-numeric or empty value falls back to the option's default: 1920 for width, 1080 for
  // height, 0 for sortby and 1 for sortbyfiletypes. 99999999999 is larger than the int32 maximum
  // of 2147483647, so it falls back to 0.
  const Case cases[] = {
      {"/treemapimagewidth=abc", &CommandLineOptions::treemapimagewidth, 1920},
      {"/treemapimagewidth=800", &CommandLineOptions::treemapimagewidth, 800},
      {"/treemapimageheight=", &CommandLineOptions::treemapimageheight, 1080},
      {"/sortby=2", &CommandLineOptions::sortbyint, 2},
      {"/sortby=x", &CommandLineOptions::sortbyint, 0},
      {"/sortbyfiletypes=x", &CommandLineOptions::sortbyfiletypesint, 1},
      {"/sortbyfiletypes=0", &CommandLineOptions::sortbyfiletypesint, 0},
      {"/exportmaxdepth=3", &CommandLineOptions::exportmaxdepth, 3},
      {"/exportmaxdepth=99999999999", &CommandLineOptions::exportmaxdepth, 0},
  };
  for (const Case& c : cases) {
    CommandLineOptions o = ParseCommandLineOptions(Parse({c.arg}));
    EXPECT_EQ(o.*c.field, c.expected) << c.arg;
  }
}

TEST(CommandLine, HeadlessMode) {
  struct Case {
    std::vector<std::string> args;
    bool headless;
  };
  // A run is headless when any of export, exportfiletypes, dumpmftfile or treemapimagefile has a
  // non-empty value. A filter or a target alone still opens the window.
  const Case cases[] = {
      {{"/export=x.csv"}, true},           {{"/export="}, false},
      {{"/exportfiletypes=t.csv"}, true},  {{"/dumpmftfile=d.mft"}, true},
      {{"/treemapimagefile=a.png"}, true}, {{"/home/ann"}, false},
      {{"/filter=*.txt"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHeadless(ParseCommandLineOptions(Parse(c.args))), c.headless) << c.args.front();
  }
}

TEST(CommandLine, ApostrophesBecomeQuotes) {
  // One apostrophe becomes a double quote, and two in a row become one literal apostrophe. So
  // "'''" is a pair, giving ', followed by a lone one, giving ".
  const std::pair<std::string, std::string> cases[] = {
      {"'*.tmp' | '*.bak'", "\"*.tmp\" | \"*.bak\""},
      {"it''s", "it's"},
      {"'''", "'\""},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(ApostrophesToQuotes(input), expected);
  // The filter option also drops the blanks around "|" once its apostrophes are converted.
  EXPECT_EQ(ParseCommandLineOptions(Parse({"/filter='*.tmp' | '*.bak'"})).filter,
            "\"*.tmp\"|\"*.bak\"");
}

TEST(CommandLine, DateAndTimePlaceholders) {
  // The start time is fixed, so the expected strings are constant.
  auto start = std::chrono::system_clock::from_time_t(test::LocalTime(2026, 12, 3, 7, 5, 9));
  // %d and %D give the eight-digit date, %t and %T the six-digit time. An unknown letter such as
  // %x, a lone %, and "%." are copied as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"out-%d-%t.csv", "out-20261203-070509.csv"},
      {"%D/%T.csv", "20261203/070509.csv"},
      {"100%.csv", "100%.csv"},
      {"%x%d", "%x20261203"},
      {"%", "%"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(ReplaceDateTimePlaceholders(input, start), expected) << input;
  }
}

}  // namespace
}  // namespace quarvel
