// The command line: switches (/name=value, --name=value), plain parameters and the
// program-wide options record filled from them once at start-up.
//
// On Linux an absolute path also begins with "/", so a parameter beginning with "/" is a
// switch only when its name (the text up to the first "=") is a known switch name; any other
// such parameter is a plain parameter, the scan target. "--" ends switch parsing.
//
// The GNU form "--name=value" is always a switch, so a mistyped name is a usage error
// instead of being ignored; a switch that takes a value also accepts it as the next
// parameter ("--export FILE") and is a usage error without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

struct CommandLineSwitch {
  std::string name;      // lower case, without "/" or "--"
  std::string value;     // "1" for a switch without "="
  std::string received;  // the parameter as it was given
};

class CommandLine {
 public:
  CommandLine() = default;
  explicit CommandLine(std::vector<std::string> args);  // without the program name
  static CommandLine FromArgv(int argc, char** argv);

  // Value of the first switch called name (case-insensitive), or def when there is none or
  // its value is empty.
  std::string GetCommandLineParam(std::string_view name, std::string_view def = {}) const;
  // True when a switch of that name was given (with any value).
  bool HasSwitch(std::string_view name) const;
  // The n-th plain parameter counting from 1, or an empty string.
  std::string GetNonSwitchParam(size_t n) const;
  // Every plain parameter in order (each is a scan target).
  const std::vector<std::string>& NonSwitchParams() const { return plain_; }
  // One line describing the first malformed GNU switch (unknown name, missing value), or
  // empty when the command line is usable.
  const std::string& UsageError() const { return usage_error_; }
  // Every switch in order, each as a blank, a double quote, the switch as received and a
  // double quote.
  std::string GetSwitchParamsQuoted() const;
  // The very first parameter, whatever it is (for "-uninstall" and "-setlanguage").
  std::string FirstParam() const { return args_.empty() ? std::string() : args_.front(); }
  std::string SecondParam() const { return args_.size() < 2 ? std::string() : args_[1]; }
  const std::vector<CommandLineSwitch>& switches() const { return switches_; }

 private:
  std::vector<std::string> args_;
  std::vector<CommandLineSwitch> switches_;
  std::vector<std::string> plain_;
  std::string usage_error_;
};

// True for the names of every switch the program knows (lower case, no prefix).
bool IsKnownSwitchName(std::string_view name);
// True for the known switches that carry a value (a file name, a text or a number) rather
// than being on or off.
bool IsValueSwitchName(std::string_view name);
// The known switch name closest to `name` (few letters apart), or empty when none is close.
std::string NearestSwitchName(std::string_view name);

struct CommandLineOptions {
  std::string exportfile;  // switch "export"
  std::string exportfiletypes;
  std::string filter;
  std::string filterexclude;
  std::string filterfullpath;
  bool filterfullpathflag = true;
  bool exportfolders = true;
  bool exportfiles = true;
  std::string sortby;
  int32_t sortbyint = 0;
  std::string sortbyfiletypes;
  int32_t sortbyfiletypesint = 1;
  bool exportmftrecno = false;
  bool exportalldates = false;
  bool exportallsizes = false;
  bool exportsplitfilename = false;
  bool exportdrivecapacity = false;
  bool exportpercentofparent = false;
  int32_t exportmaxdepth = 0;
  std::string dumpmftfile;
  std::string treemapimagefile;
  std::string snapshotfile;  // switch "snapshot": the scan saved as a snapshot file
  int32_t treemapimagewidth = 1920;
  int32_t treemapimageheight = 1080;
  bool treemapimagegray = false;
  bool treemapimagefreespace = false;
  bool treemapimageshowallocated = false;
  // Linux additions.
  bool summary = false;
  // /crossfilesystems=1: folder walks enter mount points of other file systems.
  bool crossfilesystems = false;
  // /compare=FILE: an earlier scan (anything a target may be, usually a file list) that the
  // scan is compared with; its changes go to the file list export and --summary.
  std::string comparefile;
  bool help = false;
  bool version = false;
};

// Fills the options in the documented order with their three boolean rules.
CommandLineOptions ParseCommandLineOptions(const CommandLine& cl);

// True when any of export, exportfiletypes, dumpmftfile, treemapimagefile or snapshot is
// non-empty.
bool IsHeadless(const CommandLineOptions& options);

// An apostrophe followed by another becomes one apostrophe; any other becomes a double quote.
std::string ApostrophesToQuotes(std::string_view text);

// "%d" -> start date as yyyymmdd, "%t" -> start time as HHnnss (local time, case-insensitive).
std::string ReplaceDateTimePlaceholders(std::string_view file_name,
                                        std::chrono::system_clock::time_point start_time);

// The decimal value of text when it is a whole 32-bit decimal number.
bool ParseDecimal(std::string_view text, int32_t& value);

}  // namespace quarvel
