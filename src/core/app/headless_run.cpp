#include "core/app/headless_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "core/app/treemap_color_settings.h"
#include "core/export/file_list_export.h"
#include "core/export/file_types_export.h"
#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "core/platform/paths.h"
#include "core/sources/mft_dump_command.h"
#include "core/sources/scan_driver.h"
#include "core/treemap/treemap_draw.h"
#include "core/views/folder_tree_model.h"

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

// The exit code of a scan whose sources all produced a result: 3 when some source could not
// be read completely (one line each on stderr: the counts, the source, the first details),
// else 0.
int IncompleteResultExitCode(ScanDriver& driver, const std::vector<ScanSource>& sources) {
  int exit_code = 0;
  for (size_t i = 0; i < driver.sources().size() && i < sources.size(); ++i) {
    const TNTFS_FILES* m = driver.sources()[i].get();
    if (m == nullptr || m->Gaps.Empty()) continue;
    std::string line = "incomplete result: " + m->Gaps.Summary() + " [" + sources[i].display + "]";
    const std::vector<std::string>& examples = m->Gaps.Examples();
    for (size_t k = 0; k < examples.size(); ++k) line += (k == 0 ? " (" : "; ") + examples[k];
    if (!examples.empty()) line += ")";
    ReportError(line);
    exit_code = 3;
  }
  return exit_code;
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

FileListExportOptions FileListOptionsFrom(const CommandLineOptions& o, const TreeSort& header,
                                          ScanDriver& driver) {
  FileListExportOptions e;
  e.command_line = true;
  e.export_folders = o.exportfolders;
  e.export_files = o.exportfiles;
  e.mft_recno = o.exportmftrecno;
  e.all_dates = o.exportalldates;
  e.all_sizes = o.exportallsizes;
  e.split_filename = o.exportsplitfilename;
  e.percent_of_parent = o.exportpercentofparent;
  e.drive_capacity = o.exportdrivecapacity;
  e.filter = FileNameToUtf16(o.filter);
  e.filter_exclude = FileNameToUtf16(o.filterexclude);
  e.filter_full_path = o.filterfullpathflag;
  e.max_depth = o.exportmaxdepth;
  e.percent_uses_allocated = header.column == kColAllocated;
  // The capacity of the volume or file system each scan root stands for.
  e.capacity_of = [&driver](const TMFT_RECORD& root, uint64_t& capacity) {
    for (size_t i = 0; i < driver.sources().size(); ++i) {
      const TNTFS_FILES* m = driver.sources()[i].get();
      if (m == nullptr || m->MFTRoot != &root) continue;
      capacity = driver.disk_sizes()[i].totalspace;
      return driver.disk_sizes()[i].hastotalandfreespace;
    }
    return false;
  };
  return e;
}

bool WriteTreemapImage(const CommandLineOptions& o, FolderTreeModel& model, ScanDriver& driver,
                       const std::vector<TNTFS_FILES*>& loaded, const std::string& file,
                       const PresentationServices& services, std::string& error) {
  if (!services.render_treemap_png) {
    error = "treemap images are not available in this build";
    return false;
  }
  SettingsFile ini(GetIniFilePath(ExecutableDir()).path);
  ini.Load();
  TreemapImageRequest request;
  request.model = &model;
  request.sources = loaded;
  for (size_t i = 0; i < driver.sources().size(); ++i) {
    if (driver.sources()[i] != nullptr) request.disk_sizes.push_back(driver.disk_sizes()[i]);
  }
  request.width = o.treemapimagewidth;
  request.height = o.treemapimageheight;
  request.gray = o.treemapimagegray;
  request.free_space = o.treemapimagefreespace;
  request.show_allocated = o.treemapimageshowallocated;
  request.output_path = file;
  request.colors = LoadTreemapColors(ini);
  request.ext_sizes_top12 = BuildExtensionStats(loaded).ExtSizesTop12;
  request.size_format.decimals =
      ClampTreeDecimals(static_cast<int>(ini.ReadInteger(kMainSection, "decimalplaces", 1)));
  request.gradient = ini.ReadInteger(kMainSection, "GradientEnabled", 1) == 1;
  request.free_space_caption = FileNameToUtf16(_("      可用空间:"));
  return services.render_treemap_png(request, error);
}

}  // namespace

int RunHeadless(const CommandLine& cl, const CommandLineOptions& options,
                std::chrono::system_clock::time_point start_time,
                const PresentationServices& services) {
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

  if (!options.dumpmftfile.empty()) {
    // The dump replaces the scan: it copies the raw MFT of the named NTFS device or image.
    std::string out = ReplaceDateTimePlaceholders(options.dumpmftfile, start_time);
    if (source.kind != SourceKind::kNtfsVolume) {
      ReportError(target + ": not an NTFS device, image or mount point");
      return 1;
    }
    if (!DumpMftToFile(source.path, out, error)) {
      ReportError(error);
      return 1;
    }
    return 0;
  }

  ScanOptions scan_options;
  scan_options.filter_include = FileNameToUtf16(options.filter);
  scan_options.filter_exclude = FileNameToUtf16(options.filterexclude);
  scan_options.match_entire_path = options.filterfullpathflag;
  scan_options.name_order = IsHeadless(options);  // --summary alone prints totals only

  // The scan result lives until the process ends and is left to the operating system then:
  // taking millions of records apart one by one would only delay the exit. The pointers
  // stay reachable, so leak checkers do not count it.
  static ScanDriver* kept_driver = nullptr;
  kept_driver = new ScanDriver;
  ScanDriver& driver = *kept_driver;
  std::vector<ScanSource> sources = {source};
  ScanDriver::ProgressHandler progress = TerminalProgress();
  driver.Run(sources, scan_options, progress);
  if (progress) std::fputc('\n', stderr);
  if (!driver.errors().empty()) {
    for (const std::string& line : driver.errors()) ReportError(line);
    return 1;
  }
  const int scan_exit_code = IncompleteResultExitCode(driver, sources);
  if (options.summary) PrintSummary(driver, sources);
  if (!IsHeadless(options)) return scan_exit_code;

  std::vector<TNTFS_FILES*> loaded;
  for (auto& m : driver.sources()) {
    if (m != nullptr) loaded.push_back(m.get());
  }
  static FolderTreeModel* kept_model = nullptr;
  kept_model = new FolderTreeModel;
  FolderTreeModel& model = *kept_model;
  if (!model.Load(loaded, &error)) {
    ReportError(error);
    return 1;
  }
  HeadlessTreeOrder order = HeadlessTreeOrderFor(!options.sortby.empty(), options.sortbyint);
  model.SetSort(order.order);

  int exit_code = 0;
  if (!options.exportfile.empty()) {
    std::string file = ReplaceDateTimePlaceholders(options.exportfile, start_time);
    if (!ExportFolderTree(model, file, FileListOptionsFrom(options, order.header, driver),
                          &error)) {
      ReportError(error);
      exit_code = 1;
    }
  }
  if (!options.exportfiletypes.empty()) {
    std::string file = ReplaceDateTimePlaceholders(options.exportfiletypes, start_time);
    RecordRowFilter filter(scan_options.filter_include, scan_options.filter_exclude,
                           options.filterfullpathflag);
    ExtensionStats stats = BuildExtensionStats(loaded, &filter);
    uint64_t first_root_size =
        model.TopLevelCount() > 0 ? model.Data(model.TopLevel(0)).Record->SubFoldersTotSize : 0;
    if (!ExportFileTypesHeadless(stats, first_root_size, options.sortbyfiletypesint,
                                 services.describe_file_type, file, &error)) {
      ReportError(error);
      exit_code = 1;
    }
  }
  if (!options.treemapimagefile.empty()) {
    std::string file =
        ReplaceDateTimePlaceholders(TreemapImagePngName(options.treemapimagefile), start_time);
    if (!WriteTreemapImage(options, model, driver, loaded, file, services, error)) {
      ReportError(error);
      exit_code = 1;
    }
  }
  return exit_code != 0 ? exit_code : scan_exit_code;
}

}  // namespace quarvel
