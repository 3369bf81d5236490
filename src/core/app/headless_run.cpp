#include "core/app/headless_run.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "core/app/terminal_progress.h"
#include "core/app/treemap_color_settings.h"
#include "core/export/file_list_export.h"
#include "core/export/file_types_export.h"
#include "core/export/json_tree_export.h"
#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/model/scan_comparison.h"
#include "core/platform/debug_log.h"
#include "core/platform/fs_names.h"
#include "core/platform/output_file.h"
#include "core/platform/paths.h"
#include "core/snapshot/snapshot.h"
#include "core/sources/mft_dump_command.h"
#include "core/sources/scan_driver.h"
#include "core/treemap/treemap_draw.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

namespace {

// One line on stderr per failure; the caller exits non-zero.
void ReportError(const std::string& message) {
  std::fprintf(stderr, "quarvel: %s\n", message.c_str());
  DebugLog(message);
}

// Progress on a terminal only, so scripts and logs stay clean. The driver serialises its
// progress calls, so the line needs no lock of its own.
ScanDriver::ProgressHandler TerminalProgress(TerminalProgressLine* line) {
  if (line == nullptr) return {};
  return [line, number = NumberFormat::User()](const ScanProgress& p) {
    if (!line->Due()) return;
    line->Show(fmt::format("{} {:3d}% ({}: {}  {}: {})", _("正在扫描..."), p.percent, _("文件夹"),
                           FormatCount(p.numdirs, number), _("文件"),
                           FormatCount(p.numfiles, number)));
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

// One line per root; with a comparison a sixth cell, the root's size change (empty when the
// root could not be compared).
void PrintSummary(ScanDriver& driver, const std::vector<ScanSource>& sources,
                  const ScanComparison* comparison) {
  for (size_t i = 0; i < driver.sources().size(); ++i) {
    const TNTFS_FILES* m = driver.sources()[i].get();
    if (m == nullptr || m->MFTRoot == nullptr) continue;
    const TMFT_RECORD& root = *m->MFTRoot;
    std::string line =
        fmt::format("{}\t{}\t{}\t{}\t{}", root.SubFoldersTotSize(), root.SubFoldersTotSizeAlloc(),
                    root.SubFoldersNumFiles(), root.SubFoldersNumDirs(), sources[i].display);
    if (comparison != nullptr) {
      const RecordChange* change = comparison->Find(ComparisonRoot(*m));
      line += '\t';
      if (change != nullptr && change->compared) line += std::to_string(change->size);
    }
    std::printf("%s\n", line.c_str());
  }
}

std::vector<const TNTFS_FILES*> LoadedSources(ScanDriver& driver) {
  std::vector<const TNTFS_FILES*> loaded;
  for (auto& m : driver.sources()) loaded.push_back(m.get());
  return loaded;
}

// The earlier scan of /compare as a source like any target. False, with the error, when it
// does not exist or cannot be read: a bad argument, found before anything is scanned.
bool ClassifyEarlierScan(const std::string& file, ScanSource& source, std::string& error) {
  if (!ClassifyTarget(file, source, error)) {
    error = "--compare: " + error;
    return false;
  }
  const int fd = ::open(SourceFile(source).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "--compare: cannot read " + file + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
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

// Several targets are numbered in the order given, as --summary lists them.
FileListExportOptions ListOptionsInGivenOrder(const CommandLineOptions& options,
                                              const HeadlessTreeOrder& order, ScanDriver& driver,
                                              const ScanComparison* comparison) {
  FileListExportOptions list = FileListOptionsFrom(options, order.header, driver);
  list.roots_in_load_order = true;
  list.comparison = comparison;
  return list;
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
  request.size_format.number = NumberFormat::User();
  request.gradient = ini.ReadInteger(kMainSection, "GradientEnabled", 1) == 1;
  request.free_space_caption = FileNameToUtf16(_("      可用空间:"));
  return services.render_treemap_png(request, error);
}

// "/dumpmftfile=-": the dump stream goes to standard output (for the elevated helper).
bool IsDumpToStandardOutput(const CommandLineOptions& o) {
  return o.dumpmftfile == "-";
}

// A run that scans and writes files (as opposed to a dump or a summary).
bool IsScanHeadless(const CommandLineOptions& o) {
  return !o.exportfile.empty() || !o.exportfiletypes.empty() || !o.treemapimagefile.empty() ||
         !o.snapshotfile.empty();
}

// An output as the user named it and the file actually written (".mft" or ".png" added,
// a number for the further roots of a file list).
struct PlannedOutput {
  std::string named;
  std::string written;
};

std::vector<PlannedOutput> PlanOutputs(const CommandLineOptions& o,
                                       std::chrono::system_clock::time_point start_time,
                                       size_t roots) {
  auto expand = [&](const std::string& name) {
    return ReplaceDateTimePlaceholders(name, start_time);
  };
  std::vector<PlannedOutput> plan;
  if (!o.exportfile.empty()) {
    const std::string file = expand(o.exportfile);
    plan.push_back({file, file});
    for (size_t k = 1; k < roots; ++k) plan.push_back({file, NumberedExportFileName(file, k)});
  }
  if (!o.exportfiletypes.empty()) {
    const std::string file = expand(o.exportfiletypes);
    plan.push_back({file, file});
  }
  if (!o.treemapimagefile.empty()) {
    plan.push_back({expand(o.treemapimagefile), expand(TreemapImagePngName(o.treemapimagefile))});
  }
  if (!o.snapshotfile.empty()) {
    const std::string file = expand(o.snapshotfile);
    plan.push_back({file, file});
  }
  if (!o.dumpmftfile.empty() && !IsDumpToStandardOutput(o)) {
    const std::string file = expand(o.dumpmftfile);
    plan.push_back({file, DumpFileNameWithExtension(file)});
  }
  return plan;
}

// A named output that exists must be a regular file even when a suffix makes the written
// name differ (/dev/full never becomes /dev/full.mft), and the written file must be a
// usable target (not a device, not a scan input).
bool CheckPlannedOutputs(const std::vector<PlannedOutput>& plan, std::string& error) {
  for (const PlannedOutput& output : plan) {
    if (!CheckOutputIsRegular(output.named, error)) return false;
    if (!CheckOutputTarget(output.written, error)) return false;
  }
  return true;
}

// The one setting that changes what a scan computes: the folders' newest dates.
bool ReadShowMaxModifiedDate() {
  SettingsFile ini(GetIniFilePath(ExecutableDir()).path);
  ini.Load();
  return ini.ReadInteger(kMainSection, "ShowMaxModifiedDate", 1) != 0;
}

// A window can open: a display server is named.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

std::string HeadlessUsageError(const CommandLine& cl, const CommandLineOptions& options) {
  if (!options.comparefile.empty()) {
    if (!options.dumpmftfile.empty()) {
      return "--compare compares a scan; it cannot be combined with --dumpmftfile";
    }
    if (!options.exportfile.empty() && IsJsonExportFileName(options.exportfile)) {
      return "--compare: a JSON tree has no change columns; export a CSV or TSV file list";
    }
    // Alone, it is for the window, which shows the changes in its folder tree.
    if (options.exportfile.empty() && !options.summary && !DisplayAvailable()) {
      return "--compare writes its changes to a CSV or TSV file list (--export=FILE.csv), to "
             "--summary or to the window (no display here); give one of them";
    }
  }
  if (options.dumpmftfile.empty()) return {};
  if (IsScanHeadless(options) || options.summary) {
    return "--dumpmftfile copies the MFT instead of scanning; it cannot be combined with "
           "--export, --exportfiletypes, --treemapimagefile, --snapshot or --summary (run them "
           "separately)";
  }
  if (cl.NonSwitchParams().size() > 1) {
    return "--dumpmftfile takes one NTFS device or image, not " +
           std::to_string(cl.NonSwitchParams().size()) + " targets";
  }
  if (IsDumpToStandardOutput(options) && ::isatty(STDOUT_FILENO)) {
    return "--dumpmftfile=- writes a binary stream to standard output; redirect it into a "
           "pipe or a file";
  }
  return {};
}

int RunHeadless(const CommandLine& cl, const CommandLineOptions& options,
                std::chrono::system_clock::time_point start_time,
                const PresentationServices& services) {
  const std::vector<std::string>& targets = cl.NonSwitchParams();
  const bool dump = !options.dumpmftfile.empty();
  if (std::string usage = HeadlessUsageError(cl, options); !usage.empty()) {
    ReportError(usage);
    return 2;
  }
  if (targets.empty()) {
    ReportError("no scan target given (see --help)");
    return 1;
  }
  std::vector<ScanSource> sources(targets.size());
  std::string error;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!ClassifyTarget(targets[i], sources[i], error)) {
      ReportError(error);
      return 1;
    }
  }
  // A snapshot target stands for every source saved in it.
  if (!ExpandSnapshotSources(sources, error)) {
    ReportError(error);
    return 1;
  }
  // The earlier scan is read like a target; a file that cannot be read is a bad argument.
  std::vector<ScanSource> earlier_sources;
  if (!options.comparefile.empty()) {
    ScanSource earlier;
    if (!ClassifyEarlierScan(options.comparefile, earlier, error)) {
      ReportError(error);
      return 2;
    }
    earlier.display = options.comparefile;
    earlier_sources.push_back(earlier);
    // An earlier snapshot stands for every source saved in it, as a target does.
    if (!ExpandSnapshotSources(earlier_sources, error)) {
      ReportError(error);
      return 2;
    }
  }
  std::vector<ScanSource> inputs = sources;
  inputs.insert(inputs.end(), earlier_sources.begin(), earlier_sources.end());
  // Every output is checked before the scan starts, so a long scan never ends in a refusal;
  // no output may replace a target or the earlier scan.
  ProtectSourceInputs(inputs);
  if (!CheckPlannedOutputs(PlanOutputs(options, start_time, sources.size()), error)) {
    ReportError(error);
    return 1;
  }
  RemoveUnfinishedOutputsOnSignal();

  if (dump) {
    // The dump replaces the scan: it copies the raw MFT of the named NTFS device or image.
    if (sources[0].kind != SourceKind::kNtfsVolume) {
      ReportError(targets[0] + ": not an NTFS device, image or mount point");
      return 1;
    }
    if (IsDumpToStandardOutput(options)) {
      if (!DumpMftToFd(sources[0].path, STDOUT_FILENO, error)) {
        ReportError(error);
        return 1;
      }
      return 0;
    }
    std::string out = ReplaceDateTimePlaceholders(options.dumpmftfile, start_time);
    if (!DumpMftToFile(sources[0].path, out, error)) {
      ReportError(error);
      return 1;
    }
    return 0;
  }

  ScanOptions scan_options;
  scan_options.filter_include = FileNameToUtf16(options.filter);
  scan_options.filter_exclude = FileNameToUtf16(options.filterexclude);
  scan_options.match_entire_path = options.filterfullpathflag;
  scan_options.cross_file_systems = options.crossfilesystems;
  scan_options.name_order = IsHeadless(options);  // --summary alone prints totals only
  scan_options.show_max_modified_date = ReadShowMaxModifiedDate();

  // The scan result lives until the process ends and is left to the operating system then:
  // taking millions of records apart one by one would only delay the exit. The pointers
  // stay reachable, so leak checkers do not count it.
  static ScanDriver* kept_driver = nullptr;
  kept_driver = new ScanDriver;
  ScanDriver& driver = *kept_driver;
  std::unique_ptr<TerminalProgressLine> progress_line;
  if (::isatty(STDERR_FILENO)) progress_line = std::make_unique<TerminalProgressLine>();
  driver.Run(sources, scan_options, TerminalProgress(progress_line.get()));
  if (progress_line) progress_line->Clear();
  if (!driver.errors().empty()) {
    for (const std::string& line : driver.errors()) ReportError(line);
    return 1;
  }
  int scan_exit_code = IncompleteResultExitCode(driver, sources);

  // The earlier scan, read with the same filters so that both trees hold the same kinds of
  // items; kept until the process ends like the scan.
  static ScanDriver* kept_earlier = nullptr;
  static ScanComparison* kept_comparison = nullptr;
  const ScanComparison* comparison = nullptr;
  if (!earlier_sources.empty()) {
    kept_earlier = new ScanDriver;
    kept_earlier->Run(earlier_sources, scan_options);
    if (!kept_earlier->errors().empty()) {
      for (const std::string& line : kept_earlier->errors()) ReportError(line);
      return 1;
    }
    ProtectSourceInputs(inputs);  // each driver protects only its own sources
    if (IncompleteResultExitCode(*kept_earlier, earlier_sources) != 0) scan_exit_code = 3;
    kept_comparison = new ScanComparison;
    kept_comparison->Compare(LoadedSources(driver), LoadedSources(*kept_earlier));
    for (const TMFT_RECORD* root : kept_comparison->UnpairedEarlier()) {
      ReportError("--compare: the earlier root " + Utf16ToFileName(GetRecordPath(root)) +
                  " has no root of this scan to be compared with");
    }
    comparison = kept_comparison;
  }
  if (options.summary) PrintSummary(driver, sources, comparison);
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
    const bool exported =
        IsJsonExportFileName(file)
            ? ExportJsonSources(loaded, file, std::chrono::system_clock::to_time_t(start_time),
                                &error)
            : ExportFolderTree(model, file,
                               ListOptionsInGivenOrder(options, order, driver, comparison), &error);
    if (!exported) {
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
        model.TopLevelCount() > 0 ? model.Data(model.TopLevel(0)).Record->SubFoldersTotSize() : 0;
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
  if (!options.snapshotfile.empty()) {
    std::vector<SnapshotSource> saved;
    for (size_t i = 0; i < driver.sources().size(); ++i) {
      if (driver.sources()[i] != nullptr) {
        saved.push_back({driver.sources()[i].get(), driver.disk_sizes()[i]});
      }
    }
    std::string file = ReplaceDateTimePlaceholders(options.snapshotfile, start_time);
    if (!WriteSnapshot(saved, file, error)) {
      ReportError(error);
      exit_code = 1;
    }
  }
  return exit_code != 0 ? exit_code : scan_exit_code;
}

}  // namespace quarvel
