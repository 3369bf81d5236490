// The file list export: the folder tree (or a flat record list) as a CSV or TSV file, one
// row per file or folder. The CSV importer reads these files back as a scan source, so the
// row layout is a contract with it:
//
//   "<full path><suffix>",<size>,<allocated>,<yyyy/mm/dd HH:nn:ss>,<attributes>,<files>,<folders>
//
// The suffix is the path separator for a folder whose path does not already end with one
// and "." for a file whose name has no "."; the allocated cell gets a leading "0" for a
// record with DoNotCountFlag; dates are local time. UTF-8 with byte-order mark, CR LF line
// ends, a tab separator when the file name ends in ".tsv" (any case), otherwise a comma.
//
// Names may hold any byte but "/" and NUL on Linux. Path cells are always quoted; a double
// quote inside a path is doubled (RFC 4180), and commas, tabs and line breaks stay inside
// the quotes, so a path without double quotes is written exactly as it is. Names that were
// not valid UTF-8 (kept with surrogate escapes) are written as their original bytes.
//
// Every write error is reported: the functions return false with a message, never a
// partial file passed off as success.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/model/scan_comparison.h"
#include "core/platform/fs_names.h"  // AppendFileNameBytes
#include "core/views/folder_tree_model.h"

namespace quarvel {

// Converts a UTC date to local time; false when it cannot (the export then writes 0.0,
// 1899/12/30 00:00:00).
using UtcToLocalFn = std::function<bool(TDateTime utc, TDateTime& local)>;

// Total capacity in bytes of the file system a scan root stands for; false when the row
// gets no DRIVECAPACITY cell.
using DriveCapacityFn = std::function<bool(const TMFT_RECORD& root, uint64_t& capacity)>;

struct FileListExportOptions {
  // Command-line run: the extra columns and the row test below apply only then.
  bool command_line = false;
  bool export_folders = true;      // exportfolders
  bool export_files = true;        // exportfiles
  bool mft_recno = false;          // MFTRECNO, MFTPARENTRECNO
  bool all_dates = false;          // LASTACCESSDATE, CREATEDDATE
  bool all_sizes = false;          // FOLDERSIZE, FOLDERALLOCATED
  bool split_filename = false;     // ROOT, FOLDERNAME, FILENAME, FILEEXT
  bool percent_of_parent = false;  // PERCENTOFPARENT
  bool drive_capacity = false;     // DRIVECAPACITY
  std::u16string filter;           // include filter text
  std::u16string filter_exclude;   // exclude filter text
  bool filter_full_path = true;

  // Every export: rows deeper than this below the starting row are not written (0 = all).
  int32_t max_depth = 0;
  // PERCENTOFPARENT from allocated sizes (the tree header marks "Allocated") or sizes.
  bool percent_uses_allocated = true;
  // Decimals of PERCENTOFPARENT (the decimal-places setting; 0 in command-line runs).
  int percent_decimals = 0;
  // Local time conversion; empty = UtcToLocal.
  UtcToLocalFn to_local;
  // DRIVECAPACITY of a scan root; empty = no such cell.
  DriveCapacityFn capacity_of;
  // ExportFolderTree numbers the files of several roots in the order the sources were given
  // (a command line), instead of the tree's sort order (what a view shows).
  bool roots_in_load_order = false;
  // Tree exports: the changes since an earlier scan. Every row gets four more cells after
  // all others: size change, allocation change, files change and the change word (never
  // translated: "new", "removed", "grown", "shrunk", "same"). A row that was not compared
  // (in or below a folder one of the scans did not read) has the word "same" and empty
  // number cells. The items gone from a folder follow the folder's own rows (after the last
  // row of its subtree), in name order, each removed folder followed by its removed content:
  // their path as it would be now, size, allocation, files and folders 0, their last known
  // date and attributes, and negative changes.
  const ScanComparison* comparison = nullptr;
};

// "%d" becomes the date of `start` as yyyymmdd and "%t" its time as HHnnss, ignoring case.
std::string ExpandExportFileName(std::string_view pattern, const std::tm& start);

// The name of the k-th further file of a multi-root export: "_k" before the extension
// (scan.csv -> scan_1.csv).
std::string NumberedExportFileName(const std::string& path, size_t k);

// True when the name ends in ".tsv", ignoring case.
bool IsTsvFileName(std::string_view path);

// Tree export without a selection: each top-level node of the model with its subtree in
// the model's current order, the first to `path`, the k-th further one to
// NumberedExportFileName(path, k); the top-level nodes are taken in the model's order, or in
// the order of the sources with options.roots_in_load_order. An empty model writes `path` with the
// header only. Missing folders of the path are created. On failure returns false with *error set;
// files finished before stay. `written` (optional) receives the names of the files written.
bool ExportFolderTree(FolderTreeModel& model, const std::string& path,
                      const FileListExportOptions& options, std::string* error,
                      std::vector<std::string>* written = nullptr);

// Tree export of chosen nodes (a selection in collection order) into one file: a folder
// with its subtree, a file as its single row.
bool ExportTreeNodes(FolderTreeModel& model, const std::vector<TreeNodeId>& nodes,
                     const std::string& path, const FileListExportOptions& options,
                     std::string* error);

// Flat export (the file list view): one row per record in the given order; every row
// counts as having no parent (PERCENTOFPARENT 100).
bool ExportRecordList(const std::vector<PMFT_RECORD>& records, const std::string& path,
                      const FileListExportOptions& options, std::string* error);

// Appends "yyyy/mm/dd HH:nn:ss" of a date (already local); dates outside the years 1 to
// 9999 are written as 1899/12/30 00:00:00.
void AppendExportDate(std::string& out, TDateTime date);

}  // namespace quarvel
