/*
 * Runs the program's start-up from argv to an exit status. It parses the command line, sets up
 * name folding and the debug log, and picks a default language. It rejects usage errors first,
 * then answers --help, --version, -uninstall and -setlanguage before any settings affect the run.
 * Next it reads the few start-up settings and, for a headless run, may relaunch with administrator
 * rights. It then takes the instance lock and hands over to RunHeadless or to services.run_window.
 * RunQuarvel wraps all of this so that an escaping std::exception becomes exit status 1 with one
 * line on stderr.
 */
#include "core/app/startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "core/app/elevation.h"
#include "core/app/headless_run.h"
#include "core/app/settings.h"
#include "core/app/shell_integration.h"
#include "core/i18n/translate.h"
#include "core/model/name_fold.h"
#include "core/platform/data_folder.h"
#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

// Printed to stdout by --version, which then exits with 0.
constexpr char kVersionText[] = "Quarvel 4.19";

// Printed to stdout by --help, which exits with 0; the exit statuses it lists include the 2 this
// file returns for usage errors.
constexpr char kHelpText[] =
    "Usage: quarvel [switches] [target...]\n"
    "\n"
    "A target is a folder, a mount point, an NTFS block device or image file\n"
    "(image.raw@N picks partition N), an .mft dump file, a .csv/.tsv file list or a\n"
    ".json tree export (written by /export=FILE.json or by other disk-usage tools).\n"
    "Several targets are scanned together as several roots.\n"
    "Switches are written /name=value, --name=value or --name value; '--' ends the\n"
    "switches. An unknown --name or a missing value is an error.\n"
    "\n"
    "Headless runs (scan, write, exit):\n"
    "  /export=FILE               file list as CSV (TSV when FILE ends in .tsv; when it\n"
    "                             ends in .json the tree in the JSON export format 1.2\n"
    "                             that other disk-usage tools read with -f); with\n"
    "                             several roots also FILE_1, FILE_2 ... before the extension\n"
    "  /exportfiletypes=FILE      totals per file type as CSV\n"
    "  /treemapimagefile=FILE     treemap as PNG; the extension of FILE becomes .png\n"
    "  /snapshot=FILE             every source of the scan as a snapshot file (.qvsnap):\n"
    "                             compact, and loaded again when given as a target\n"
    "  /dumpmftfile=FILE          raw MFT of one NTFS device or image as a dump file;\n"
    "                             .mft is added when FILE has no extension. A dump is not\n"
    "                             a scan: it cannot be combined with the other outputs\n"
    "                             or --summary\n"
    "  /dumpmftfile=-             the dump as a stream on standard output, for a pipe\n"
    "                             (refused on a terminal): a 121-byte header with the\n"
    "                             MFT size and volume data, then the dump file's bytes.\n"
    "                             How a window without rights reads a device through\n"
    "                             pkexec\n"
    "  --summary                  print size, allocated, files, folders and path of each\n"
    "                             scanned root, tab-separated, like du -s\n"
    "  /compare=FILE              compare with an earlier scan (a CSV/TSV file list\n"
    "                             exported before, or any target): a CSV/TSV /export\n"
    "                             gets the columns Size Change, Allocated Change, Files\n"
    "                             Change and Change (new, removed, grown, shrunk, same)\n"
    "                             and lists removed items; --summary adds the root's\n"
    "                             size change as a sixth column; in the window (a\n"
    "                             snapshot or file list) the folder tree shows the\n"
    "                             change columns\n"
    "  \"%d\" and \"%t\" in FILE become the start date (yyyymmdd) and time (HHnnss).\n"
    "  Missing folders of FILE are created. An output must be a regular file and never\n"
    "  one of the targets; it is written to a temporary file beside FILE and renamed\n"
    "  into place only when complete.\n"
    "\n"
    "Filters and export options:\n"
    "  /filter=TEXT /filterexclude=TEXT   include and exclude filters (' for \")\n"
    "  /filterfullpath=0                  filters match names instead of full paths\n"
    "  /exportfolders=0 /exportfiles=0    leave folder or file rows out\n"
    "  /sortby=0|1|2|3                    name, size, allocated, modified order\n"
    "  /sortbyfiletypes=0|1|2             extension, size, allocated order\n"
    "  /exportmftrecno=1 /exportalldates=1 /exportallsizes=1 /exportsplitfilename=1\n"
    "  /exportpercentofparent=1 /exportdrivecapacity=1 /exportmaxdepth=N\n"
    "  /treemapimagewidth=N /treemapimageheight=N /treemapimagegray=1\n"
    "  /treemapimagefreespace=1 /treemapimageshowallocated=1\n"
    "  /crossfilesystems=1                a folder scan enters mount points of other file\n"
    "                                     systems (by default they are listed, not entered)\n"
    "\n"
    "Other:\n"
    "  /debug                     write a debug log\n"
    "  /admin                     restart with administrator rights first\n"
    "  -setlanguage CODE          store the interface language and exit\n"
    "  -uninstall                 remove the desktop integration and exit\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done; 1 a target could not be scanned or an output not written\n"
    "(one line on stderr says why); 2 usage error (also a /compare FILE that cannot be\n"
    "read); 3 done, but parts could not be read\n"
    "(unreadable folders, corrupt or missing MFT records: one summary line on stderr).\n";

// Held for the life of the process and never tested: it lets other programs see that an
// instance runs. A second instance starts normally.
void HoldInstanceLock() {
  // The lock file sits in the XDG runtime folder and is created with mode 0600 when missing; a
  // failed open is ignored and start-up goes on.
  std::string path = XdgRuntimeDir() + "/QuarvelMutex";
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  // A shared, non-blocking lock: every instance's request succeeds at once, so holding it never
  // makes a later instance wait.
  if (fd >= 0) ::flock(fd, LOCK_SH | LOCK_NB);  // the descriptor stays open on purpose
}

// A language can be stored only when it has a catalogue; otherwise the user learns which
// ones there are.
bool HasCatalogue(const std::string& code) {
  // Compares against the catalogues in the default locale folder; the match is exact and
  // case-sensitive.
  std::vector<std::string> available = AvailableLanguages(DefaultLocaleFolder());
  if (std::find(available.begin(), available.end(), code) != available.end()) return true;
  std::string list;
  // Joins the names with ", ", so catalogues en and de give "en, de"; with no catalogues at all
  // the message says "none".
  for (const std::string& name : available) list += (list.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "quarvel: no catalogue for language \"%s\"; available: %s\n", code.c_str(),
               list.empty() ? "none" : list.c_str());
  return false;
}

// With no targets the check uses an empty target; otherwise all targets must report elevated, and
// one that does not is enough to make a headless run relaunch.
bool IsElevatedForEveryTarget(const CommandLine& cl) {
  const std::vector<std::string>& targets = cl.NonSwitchParams();
  if (targets.empty()) return IsElevated(cl, {});
  return std::all_of(targets.begin(), targets.end(),
                     [&cl](const std::string& target) { return IsElevated(cl, target); });
}

// These defaults stand whenever the settings file cannot be read.
struct StartupSettings {
  bool elevate_at_start = false;
  bool use_classic_theme = false;
  std::string current_language;
};

// Reads the few keys needed before any window exists; a damaged file never stops start-up.
StartupSettings ReadStartupSettings(const CommandLine& cl, const std::string& default_language,
                                    bool setlanguage) {
  StartupSettings result;
  // Set before the try, so a file that throws while loading still leaves a usable language.
  result.current_language = default_language;
  try {
    SettingsFile ini(GetIniFilePath(ExecutableDir()).path);
    ini.Load();
    result.elevate_at_start = ElevateAtStartSetting(ini);
    result.use_classic_theme = ini.ReadString(kMainSection, "UseQuarvelClassicTheme", "0") == "1";
    // The user name SYSTEM, in any ASCII case, always gets the classic theme, whatever the setting
    // says.
    if (EqualsIgnoringAsciiCase(GetCurrentUserName(), "SYSTEM")) result.use_classic_theme = true;
    // The new code is written and saved before the read below, so that same read returns it and
    // the translation switches to it at once.
    if (setlanguage) {
      ini.WriteString(kMainSection, "language", cl.SecondParam());
      ini.Save();
    }
    result.current_language = ini.ReadString(kMainSection, "language", default_language);
    // If anything earlier in the try throws, this call is skipped and the translation stays as it
    // was.
    SetTranslationLanguage(DefaultLocaleFolder(), result.current_language);
  } catch (const std::exception&) {
    // Start-up continues with whatever was read.
  }
  return result;
}

int RunStartSequence(int argc, char** argv, const PresentationServices& services) {
  // Taken before parsing and given to the debug log; start_time, taken later, is what the headless
  // run and the window receive.
  const auto load_time = std::chrono::system_clock::now();
  CommandLine cl = CommandLine::FromArgv(argc, argv);
  InitNameFoldTable(ProgramDataFolder());

  // The log is written only when the debug parameter reads "1".
  InitDebugLog(cl.GetCommandLineParam("debug") == "1", DefaultDebugLogFolder(), load_time);
  DebugLog("Quarvel64 4.19 Start");
  DebugLog("系统用户: " + GetCurrentUserName());
  DebugLog("命令行: " + cl.GetSwitchParamsQuoted());

  std::string default_language;
  // On success FindLocaleFolder fills default_language with the user's language; when no catalogue
  // matches, English is used.
  if (!FindLocaleFolder(DefaultLocaleFolder(), GetUserLanguageCode(), default_language)) {
    default_language = "en";
  }
  DebugLog("DefaultLanguageCode=" + default_language);

  // The command line's own errors are checked before the headless option combinations, and both
  // come before --help. A command line with --help and an unknown switch therefore exits with 2
  // and prints no help.
  CommandLineOptions options = ParseCommandLineOptions(cl);
  std::string usage_error = cl.UsageError();
  if (usage_error.empty()) usage_error = HeadlessUsageError(cl, options);
  if (!usage_error.empty()) {
    DebugLog(usage_error);
    std::fprintf(stderr, "quarvel: %s\n", usage_error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", kVersionText);
    return 0;
  }

  // Checked only as the first parameter; the result of the removal is ignored and the exit status
  // is always 0.
  if (EqualsIgnoringAsciiCase(cl.FirstParam(), "-uninstall")) {
    UpdateShellIntegration(false);
    return 0;
  }
  // Without a second parameter, -setlanguage is not treated as a request and start-up goes on as
  // usual. With one, the run exits with 2 for an unknown catalogue and with 0 once the code is
  // stored, before any lock or window.
  const bool setlanguage =
      EqualsIgnoringAsciiCase(cl.FirstParam(), "-setlanguage") && !cl.SecondParam().empty();
  if (setlanguage && !HasCatalogue(cl.SecondParam())) return 2;
  StartupSettings settings = ReadStartupSettings(cl, default_language, setlanguage);
  if (setlanguage) return 0;

  const auto start_time = std::chrono::system_clock::now();
  // --summary alone makes the run headless even when IsHeadless says otherwise.
  const bool headless = IsHeadless(options) || options.summary;
  // A run without a window elevates because of the setting only to dump an MFT; /admin
  // still asks.
  if (headless) settings.elevate_at_start = !options.dumpmftfile.empty();
  // For a headless run, settings.elevate_at_start was just narrowed to MFT dumps, so only /admin=1
  // or a dump asks for rights here.
  const bool elevate = cl.GetCommandLineParam("admin") == "1" || settings.elevate_at_start;

  // The window asks for the rights itself once it exists, so a refused password leaves it
  // running and saying so; a headless run waits here for its elevated copy.
  if (headless && elevate && !IsElevatedForEveryTarget(cl)) {
    // A result of 0 or more is the exit status of the elevated copy and is returned as this run's
    // status; a negative result means no relaunch happened.
    int relaunched = RelaunchElevated(cl);
    if (relaunched >= 0) return relaunched;
    DebugLog("Elevation not available; continuing without it");
  }

  DebugLog("Creating Mutex");
  // Only runs that go on to scan or show the window reach this, so the early exits above never
  // take the lock.
  HoldInstanceLock();

  int exit_code = 0;
  if (headless) {
    exit_code = RunHeadless(cl, options, start_time, services);
  } else if (services.run_window) {
    // The command line and options pointers refer to locals of this function, which stay alive
    // because run_window returns only once the window closes.
    WindowStart start;
    start.argc = argc;
    start.argv = argv;
    start.command_line = &cl;
    start.options = &options;
    start.start_time = start_time;
    start.current_language = settings.current_language;
    start.use_classic_theme = settings.use_classic_theme;
    // Asked without a target, unlike the per-target check used for headless runs.
    start.elevated = IsElevated(cl, {});
    start.elevate_at_start = elevate;
    start.portable_mode = GetIniFilePath(ExecutableDir()).portable_mode;
    // A mirror, or a local server when the update bar is checked, can stand in for the
    // project's site.
    if (const char* url = std::getenv("QUARVEL_UPDATE_URL")) start.update_base_url = url;
    exit_code = services.run_window(start);
  } else {
    // A build without the window can only run headless, so a window request ends with status 2.
    std::fprintf(stderr,
                 "quarvel: the window is not available in this build; use --export, "
                 "--summary or --help\n");
    exit_code = 2;
  }
  DebugLog("正在终止");
  return exit_code;
}

}  // namespace

// A std::bad_alloc gets the translated prefix before its message; any other std::exception prints
// its message alone. Both are logged and give status 1.
int RunQuarvel(int argc, char** argv, const PresentationServices& services) {
  try {
    return RunStartSequence(argc, argv, services);
  } catch (const std::bad_alloc& e) {
    DebugLog(std::string("异常消息: ") + e.what());
    std::fprintf(stderr, "quarvel: %s%s\n", _("异常: ").c_str(), e.what());
  } catch (const std::exception& e) {
    DebugLog(std::string("异常消息: ") + e.what());
    std::fprintf(stderr, "quarvel: %s\n", e.what());
  }
  return 1;
}

}  // namespace quarvel
