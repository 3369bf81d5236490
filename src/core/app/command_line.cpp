/*
 * Turns the program's arguments into switches and plain parameters, then reads the switches into
 * option values. The constructor walks the arguments once: a bare "--" ends switch parsing,
 * "--name[=value]" must be a known name (the first unknown or valueless one is kept as the usage
 * error, with a close-name hint), "/name[=value]" counts only when the name is known, and
 * everything else stays a plain parameter. Names are stored and looked up lowercased, and
 * ParseCommandLineOptions maps each switch to a field through one of a few boolean or number
 * rules.
 */
#include "core/app/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <vector>

#include "core/export/file_list_export.h"
#include "core/filters/filter.h"

namespace quarvel {

namespace {

// Every name accepted after "--" or "/"; kept lowercase because every lookup lowercases the name
// before comparing.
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
    "snapshot",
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
    "compare",
    "help",
    "version",
};

// Switches that take a value: as GNU options they accept "--name VALUE" and are incomplete
// without a value. The others are on/off switches whose bare form means "1".
constexpr std::array kValueSwitches = {
    "export",
    "exportfiletypes",
    "filter",
    "filterexclude",
    "sortby",
    "sortbyfiletypes",
    "exportmaxdepth",
    "dumpmftfile",
    "treemapimagefile",
    "treemapimagewidth",
    "treemapimageheight",
    "snapshot",
    "runningas",
    "substlist",
    "networklist",
    "compare",
};

// Switches written by the program itself when it relaunches; never suggested to the user.
constexpr std::array kInternalSwitches = {"runningas", "substlist", "networklist"};

// Linear search by text: each const char* converts to string_view for the comparison, so pointers
// are never compared.
template <size_t N>
bool Contains(const std::array<const char*, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Letters to insert, delete or replace to turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One-row Levenshtein table: row[j] is the distance from a's first i letters to b's first j, and
  // diagonal carries the previous row's row[j-1]. Example: "exprot" to "export" gives 2, two
  // replacements.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string ToLower(std::string_view text) {
  std::string lower(text);
  // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values, which
  // it does not accept.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Splits "name=value" (without prefix) into a switch; a missing "=" gives the value "1".
CommandLineSwitch MakeSwitch(std::string_view body, const std::string& received) {
  // The name is lowercased but the value keeps its case, and received keeps the argument as typed.
  // Example: "Filter=A" gives name "filter", value "A". "name=" gives an empty value, which
  // GetCommandLineParam treats as absent.
  size_t eq = body.find('=');
  if (eq == std::string_view::npos) return {ToLower(body), "1", received};
  return {ToLower(body.substr(0, eq)), std::string(body.substr(eq + 1)), received};
}

std::string_view SwitchName(std::string_view body) {
  // With no "=" find returns npos and substr keeps the whole body.
  return body.substr(0, body.find('='));
}

// The three boolean rules of the options.
bool AnythingButZero(const CommandLine& cl, std::string_view name, std::string_view def) {
  // True unless the value is exactly "0"; a bare switch has the value "1", an absent one takes
  // def.
  return cl.GetCommandLineParam(name, def) != "0";
}
bool NonZeroNumber(const CommandLine& cl, std::string_view name) {
  // Absent gives "0" and false; text that isn't a decimal int32, such as "yes", is also false;
  // "+2" is true.
  int32_t value = 0;
  return ParseDecimal(cl.GetCommandLineParam(name, "0"), value) && value != 0;
}
bool ExactlyOne(const CommandLine& cl, std::string_view name) {
  // Only the literal "1" counts, so "2" or "true" give false.
  return cl.GetCommandLineParam(name, "0") == "1";
}
int32_t NumberOr(const CommandLine& cl, std::string_view name, int32_t def) {
  // Any value that isn't a whole decimal int32 falls back to def.
  int32_t value = 0;
  return ParseDecimal(cl.GetCommandLineParam(name), value) ? value : def;
}

}  // namespace

bool IsKnownSwitchName(std::string_view name) {
  return Contains(kKnownSwitches, ToLower(name));
}

bool IsValueSwitchName(std::string_view name) {
  return Contains(kValueSwitches, ToLower(name));
}

std::string NearestSwitchName(std::string_view name) {
  const std::string lower = ToLower(name);
  // Close enough to be a slip of the fingers: two letters, more for long names.
  size_t best_distance = std::max<size_t>(2, lower.size() / 3) + 1;
  std::string best;
  for (const char* known : kKnownSwitches) {
    // Relaunch-only names are never offered as a guess.
    if (Contains(kInternalSwitches, known)) continue;
    size_t distance = EditDistance(lower, known);
    if (distance < best_distance) {
      best_distance = distance;
      best = known;
    }
  }
  return best;
}

CommandLine::CommandLine(std::vector<std::string> args) : args_(std::move(args)) {
  bool switches_ended = false;
  // Only the first usage error is recorded; later bad switches are still skipped but don't replace
  // it.
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& arg = args_[i];
    std::string_view text(arg);
    if (!switches_ended && text == "--") {
      switches_ended = true;
      continue;
    }
    if (!switches_ended && text.size() > 2 && text.substr(0, 2) == "--") {
      // GNU form: always a switch, so an unknown name is a mistake the user must hear of.
      CommandLineSwitch s = MakeSwitch(text.substr(2), arg);
      // Checked on the whole argument; the "--" prefix cannot hold "=", so this is the same as
      // checking the body.
      const bool has_value = text.find('=') != std::string_view::npos;
      if (!IsKnownSwitchName(s.name)) {
        if (usage_error_.empty()) {
          std::string nearest = NearestSwitchName(s.name);
          usage_error_ = "unknown switch --" + std::string(SwitchName(text.substr(2))) +
                         (nearest.empty() ? "" : "; did you mean --" + nearest + "?") +
                         " (see --help)";
        }
        continue;
      }
      if (!has_value && IsValueSwitchName(s.name)) {
        // "--name VALUE": the next parameter is the value unless it is itself an option.
        if (i + 1 < args_.size() && !(args_[i + 1].size() > 1 && args_[i + 1][0] == '-')) {
          s.value = args_[++i];
          s.received = arg + "=" + s.value;  // one parameter again when relaunched
        } else {
          if (usage_error_.empty()) {
            usage_error_ = "switch --" + s.name + " needs a value: --" + s.name + "=VALUE or --" +
                           s.name + " VALUE";
          }
          continue;
        }
      }
      switches_.push_back(std::move(s));
      continue;
    }
    // Unknown slash names are not errors: "/tmp/x" stays a plain parameter because "tmp/x" isn't a
    // switch name. Slash switches never take the next argument as their value.
    if (!switches_ended && text.size() > 1 && text[0] == '/' &&
        IsKnownSwitchName(SwitchName(text.substr(1)))) {
      switches_.push_back(MakeSwitch(text.substr(1), arg));
      continue;
    }
    // After "--" this also keeps arguments that start with "--" or "/".
    plain_.push_back(arg);
  }
}

CommandLine CommandLine::FromArgv(int argc, char** argv) {
  std::vector<std::string> args;
  // argv[0], the program path, is left out.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return CommandLine(std::move(args));
}

std::string CommandLine::GetCommandLineParam(std::string_view name, std::string_view def) const {
  std::string lower = ToLower(name);
  for (const CommandLineSwitch& s : switches_) {
    // With duplicates the first occurrence wins, and an empty value falls back to def.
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
  // Plain parameters are counted from 1; 0 or past the end gives an empty string.
  return n >= 1 && n <= plain_.size() ? plain_[n - 1] : std::string();
}

std::string CommandLine::GetSwitchParamsQuoted() const {
  std::string result;
  // Each switch is written as received, so a value given as "--name VALUE" is relaunched as one
  // "--name=VALUE" parameter. Plain parameters are not included.
  for (const CommandLineSwitch& s : switches_) result += " \"" + s.received + "\"";
  return result;
}

bool ParseDecimal(std::string_view text, int32_t& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;  // the platform's number parser accepts a leading plus
  int32_t parsed = 0;
  // The whole text must be consumed; overflow reports an error, so value is left untouched on
  // every failure.
  auto [ptr, ec] = std::from_chars(begin, end, parsed);
  if (ec != std::errc() || ptr != end) return false;
  value = parsed;
  return true;
}

// A single apostrophe becomes a double quote and a doubled one becomes a literal apostrophe.
// Example: 'it''s' becomes "it's".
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
  // Apostrophes are converted before CompactFilterBars runs.
  o.filter = CompactFilterBars(ApostrophesToQuotes(cl.GetCommandLineParam("filter")));
  o.filterexclude = CompactFilterBars(ApostrophesToQuotes(cl.GetCommandLineParam("filterexclude")));
  o.filterfullpath = cl.GetCommandLineParam("filterfullpath");
  // On for any value other than "0".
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
  // Unlike the other export flags, an absent switch defaults to off here, while
  // "--exportpercentofparent" alone turns it on.
  o.exportpercentofparent = AnythingButZero(cl, "exportpercentofparent", "0");
  o.exportmaxdepth = NumberOr(cl, "exportmaxdepth", 0);
  o.dumpmftfile = cl.GetCommandLineParam("dumpmftfile");
  o.treemapimagefile = cl.GetCommandLineParam("treemapimagefile");
  o.snapshotfile = cl.GetCommandLineParam("snapshot");
  o.treemapimagewidth = NumberOr(cl, "treemapimagewidth", 1920);
  o.treemapimageheight = NumberOr(cl, "treemapimageheight", 1080);
  o.treemapimagegray = ExactlyOne(cl, "treemapimagegray");
  o.treemapimagefreespace = ExactlyOne(cl, "treemapimagefreespace");
  o.treemapimageshowallocated = ExactlyOne(cl, "treemapimageshowallocated");
  o.summary = cl.HasSwitch("summary");
  o.crossfilesystems = ExactlyOne(cl, "crossfilesystems");
  o.comparefile = cl.GetCommandLineParam("compare");
  o.help = cl.HasSwitch("help");
  o.version = cl.HasSwitch("version");
  return o;
}

bool IsHeadless(const CommandLineOptions& o) {
  // Any requested output file makes the run headless; compare, summary and the export flags alone
  // do not.
  return !o.exportfile.empty() || !o.exportfiletypes.empty() || !o.dumpmftfile.empty() ||
         !o.treemapimagefile.empty() || !o.snapshotfile.empty();
}

std::string ReplaceDateTimePlaceholders(std::string_view file_name,
                                        std::chrono::system_clock::time_point start_time) {
  time_t seconds = std::chrono::system_clock::to_time_t(start_time);
  struct tm local {};
  // localtime_r fills the caller's struct rather than shared static storage, and converts the
  // start time to local time before the placeholders are expanded.
  localtime_r(&seconds, &local);
  return ExpandExportFileName(file_name, local);
}

}  // namespace quarvel
