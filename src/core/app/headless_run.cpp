#include "core/app/headless_run.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app/debug_log.h"
#include "core/engine/ntfs_files.h"
#include "core/i18n/translate.h"
#include "core/platform/fs_names.h"
#include "core/sources/scan_driver.h"

namespace quarvel {

namespace {

// One line on stderr per failure; the caller exits non-zero.
void ReportError(const std::string& message) {
  std::fprintf(stderr, "quarvel: %s\n", message.c_str());
  DebugLog(message);
}

// Progress on a terminal only, so scripts and logs stay clean.
ScanDriver::ProgressHandler TerminalProgress() {
  if (!::isatty(STDERR_FILENO)) return {};
  return [](const ScanProgress& p) {
    std::fprintf(stderr, "\r%s %3d%% (%s: %lld  %s: %lld)   ", _("正在扫描...").c_str(), p.percent,
                 _("文件夹").c_str(), static_cast<long long>(p.numdirs), _("文件").c_str(),
                 static_cast<long long>(p.numfiles));
  };
}

void PrintSummary(ScanDriver& driver, const std::vector<ScanSource>& sources) {
  for (size_t i = 0; i < driver.sources().size(); ++i) {
    const TNTFS_FILES* m = driver.sources()[i].get();
    if (m == nullptr || m->MFTRoot == nullptr) continue;
    const TMFT_RECORD& root = *m->MFTRoot;
    std::printf("%llu\t%llu\t%d\t%d\t%s\n", static_cast<unsigned long long>(root.SubFoldersTotSize),
                static_cast<unsigned long long>(root.SubFoldersTotSizeAlloc),
                root.SubFoldersNumFiles, root.SubFoldersNumDirs, sources[i].display.c_str());
  }
}

}  // namespace

int RunHeadless(const CommandLine& cl, const CommandLineOptions& options,
                std::chrono::system_clock::time_point start_time) {
  (void)start_time;
  const std::string target = cl.GetNonSwitchParam(1);
  if (target.empty()) {
    ReportError("no scan target given (see --help)");
    return 1;
  }
  ScanSource source;
  std::string error;
  if (!ClassifyTarget(target, source, error)) {
    ReportError(error);
    return 1;
  }

  ScanOptions scan_options;
  scan_options.filter_include = FileNameToUtf16(options.filter);
  scan_options.filter_exclude = FileNameToUtf16(options.filterexclude);
  scan_options.match_entire_path = options.filterfullpathflag;

  ScanDriver driver;
  std::vector<ScanSource> sources = {source};
  ScanDriver::ProgressHandler progress = TerminalProgress();
  driver.Run(sources, scan_options, progress);
  if (progress) std::fputc('\n', stderr);
  if (!driver.errors().empty()) {
    for (const std::string& line : driver.errors()) ReportError(line);
    return 1;
  }

  if (options.summary) PrintSummary(driver, sources);
  return 0;
}

}  // namespace quarvel
