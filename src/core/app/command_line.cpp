#include "core/app/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>

#include "core/export/file_list_export.h"
#include "core/filters/filter.h"

namespace quarvel {

namespace {

constexpr std::array kKnownSwitches = {
    "export",
    "exportfiletypes",
    "filter",
    "filterexclude",
    "filterfullpath",
    "exportfolders",
    "exportfiles",
    "sortby",
    "sortbyfiletypes",
    "exportmftrecno",
    "exportalldates",
    "exportallsizes",
    "exportsplitfilename",
    "exportdrivecapacity",
    "exportpercentofparent",
    "exportmaxdepth",
    "dumpmftfile",
    "treemapimagefile",
    "treemapimagewidth",
    "treemapimageheight",
    "treemapimagegray",
    "treemapimagefreespace",
    "treemapimageshowallocated",
    "admin",
    "debug",
    "runningas",
    "substlist",
    "networklist",
    "summary",
    "crossfilesystems",
    "help",
    "version",
};

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Splits "name=value" (without prefix) into a switch; a missing "=" gives the value "1".
CommandLineSwitch MakeSwitch(std::string_view body, const std::string& received) {
  size_t eq = body.find('=');
  if (eq == std::string_view::npos) return {ToLower(body), "1", received};
  return {ToLower(body.substr(0, eq)), std::string(body.substr(eq + 1)), received};
}

std::string_view SwitchName(std::string_view body) {
  return body.substr(0, body.find('='));
}

// The three boolean rules of the options.
bool AnythingButZero(const CommandLine& cl, std::string_view name, std::string_view def) {
  return cl.GetCommandLineParam(name, def) != "0";
}
bool NonZeroNumber(const CommandLine& cl, std::string_view name) {
  int32_t value = 0;
  return ParseDecimal(cl.GetCommandLineParam(name, "0"), value) && value != 0;
}
bool ExactlyOne(const CommandLine& cl, std::string_view name) {
  return cl.GetCommandLineParam(name, "0") == "1";
}
int32_t NumberOr(const CommandLine& cl, std::string_view name, int32_t def) {
  int32_t value = 0;
  return ParseDecimal(cl.GetCommandLineParam(name), value) ? value : def;
}

}  // namespace

bool IsKnownSwitchName(std::string_view name) {
  std::string lower = ToLower(name);
  return std::find(kKnownSwitches.begin(), kKnownSwitches.end(), lower) != kKnownSwitches.end();
}

CommandLine::CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
  bool switches_ended = false;
  for (const std::string& arg : args_) {
    std::string_view text(arg);
    if (!switches_ended && text == "--") {
      switches_ended = true;
      continue;
    }
    if (!switches_ended && text.size() > 2 && text.substr(0, 2) == "--") {
      // GNU form: always a switch; unknown names are ignored like unknown /switches.
      switches_.push_back(MakeSwitch(text.substr(2), arg));
      continue;
    }
    if (!switches_ended && text.size() > 1 && text[0] == '/' &&
        IsKnownSwitchName(SwitchName(text.substr(1)))) {
      switches_.push_back(MakeSwitch(text.substr(1), arg));
      continue;
    }
    plain_.push_back(arg);
  }
}

CommandLine CommandLine::FromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return CommandLine(std::move(args));
}

std::string CommandLine::GetCommandLineParam(std::string_view name, std::string_view def) const {
  std::string lower = ToLower(name);
  for (const CommandLineSwitch& s : switches_) {
    if (s.name == lower) return s.value.empty() ? std::string(def) : s.value;
  }
  return std::string(def);
}

bool CommandLine::HasSwitch(std::string_view name) const {
  std::string lower = ToLower(name);
  return std::any_of(switches_.begin(), switches_.end(),
                     [&](const CommandLineSwitch& s) { return s.name == lower; });
}

std::string CommandLine::GetNonSwitchParam(size_t n) const {
  return n >= 1 && n <= plain_.size() ? plain_[n - 1] : std::string();
}

std::string CommandLine::GetSwitchParamsQuoted() const {
  std::string result;
  for (const CommandLineSwitch& s : switches_) result += " \"" + s.received + "\"";
  return result;
}

bool ParseDecimal(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;  // the platform's number parser accepts a leading plus
  int32_t parsed = 0;
  auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec != std::errc() || ptr != end) return false;
  value = parsed;
  return true;
}

std::string ApostrophesToQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'') {
      result.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\'') {
      result.push_back('\'');
      ++i;
    } else {
      result.push_back('"');
    }
  }
  return result;
}

CommandLineOptions ParseCommandLineOptions(const CommandLine& cl) {
  CommandLineOptions o;
  o.exportfile = cl.GetCommandLineParam("export");
  o.exportfiletypes = cl.GetCommandLineParam("exportfiletypes");
  o.filter = CompactFilterBars(ApostrophesToQuotes(cl.GetCommandLineParam("filter")));
  o.filterexclude = CompactFilterBars(ApostrophesToQuotes(cl.GetCommandLineParam("filterexclude")));
  o.filterfullpath = cl.GetCommandLineParam("filterfullpath");
  o.filterfullpathflag = o.filterfullpath != "0";
  o.exportfolders = AnythingButZero(cl, "exportfolders", "1");
  o.exportfiles = AnythingButZero(cl, "exportfiles", "1");
  o.sortby = cl.GetCommandLineParam("sortby");
  o.sortbyint = NumberOr(cl, "sortby", 0);
  o.sortbyfiletypes = cl.GetCommandLineParam("sortbyfiletypes");
  o.sortbyfiletypesint = NumberOr(cl, "sortbyfiletypes", 1);
  o.exportmftrecno = NonZeroNumber(cl, "exportmftrecno");
  o.exportalldates = NonZeroNumber(cl, "exportalldates");
  o.exportallsizes = NonZeroNumber(cl, "exportallsizes");
  o.exportsplitfilename = NonZeroNumber(cl, "exportsplitfilename");
  o.exportdrivecapacity = NonZeroNumber(cl, "exportdrivecapacity");
  o.exportpercentofparent = AnythingButZero(cl, "exportpercentofparent", "0");
  o.exportmaxdepth = NumberOr(cl, "exportmaxdepth", 0);
  o.dumpmftfile = cl.GetCommandLineParam("dumpmftfile");
  o.treemapimagefile = cl.GetCommandLineParam("treemapimagefile");
  o.treemapimagewidth = NumberOr(cl, "treemapimagewidth", 1920);
  o.treemapimageheight = NumberOr(cl, "treemapimageheight", 1080);
  o.treemapimagegray = ExactlyOne(cl, "treemapimagegray");
  o.treemapimagefreespace = ExactlyOne(cl, "treemapimagefreespace");
  o.treemapimageshowallocated = ExactlyOne(cl, "treemapimageshowallocated");
  o.summary = cl.HasSwitch("summary");
  o.crossfilesystems = ExactlyOne(cl, "crossfilesystems");
  o.help = cl.HasSwitch("help");
  o.version = cl.HasSwitch("version");
  return o;
}

bool IsHeadless(const CommandLineOptions& o) {
  return !o.exportfile.empty() || !o.exportfiletypes.empty() || !o.dumpmftfile.empty() ||
         !o.treemapimagefile.empty();
}

std::string ReplaceDateTimePlaceholders(std::string_view file_name,
                                        std::chrono::system_clock::time_point start_time) {
  time_t seconds = std::chrono::system_clock::to_time_t(start_time);
  struct tm local {};
  localtime_r(&seconds, &local);
  return ExpandExportFileName(file_name, local);
}

}  // namespace quarvel
