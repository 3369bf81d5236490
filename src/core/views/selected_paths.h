// The selection of a view as the file operations see it: full paths with their records, in
// view order, never a Deleted record. The folder tree, the file list and the treemap give
// what they have cheaply for each selected row (the record shown, and for a file-group entry
// its folder); nothing here builds tree nodes except where the caller's group-files source
// does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/model/record.h"
#include "core/platform/fs_names.h"
#include "core/platform/item_check.h"
#include "core/views/folder_tree_model.h"

namespace quarvel {

// One selected row of a view.
struct SelectedItem {
  PMFT_RECORD record = nullptr;  // the record shown; for a file-group entry its group record
  bool is_file_group = false;
  PMFT_RECORD folder = nullptr;  // a file-group entry: the folder whose files it holds
};

struct SelectOptions {
  // Leaves out an item when it or one of its ancestors is already collected (a file inside a
  // selected folder, a folder inside another).
  bool skip_nested = false;
  // A file stands for its parent folder; a path equal to the one collected last is dropped.
  bool parent_folder_for_files = false;
  // A file-group entry is collected as itself (path: its folder's) instead of standing for
  // its files; the treemap frames the selected rows this way.
  bool include_group_entries = false;
};

struct SelectedEntry {
  std::u16string path;
  // The record the path names: the item's record, the parent folder of a file under
  // parent_folder_for_files, a file of a file-group entry, or the folder of a file-group
  // entry standing for its folder.
  PMFT_RECORD record = nullptr;
  bool is_folder = false;
  // A file-group entry collected as itself (include_group_entries); record is its folder.
  bool is_file_group = false;
  size_t item = 0;  // index of the selected item it came from
  // CollectTreeSelection: the selected node it came from (for a file of a file-group entry,
  // the entry's node: the file's own node may not be built).
  TreeNodeId node = kNoTreeNode;

  // The bytes the file system knows the item by: the path with the placeholders of bytes
  // that are not UTF-8 turned back into those bytes. Every file operation reaches the file
  // system through this, never through a display string.
  std::string NativePath() const { return Utf16ToFileName(path); }
  // What the scan saw of the item, for the check right before an operation acts on it.
  ScannedItem Scanned() const;
};

// The files of the file-group entry items[item] in view order. Without one, the folder's
// Children list order is used.
using GroupFilesFn = std::function<void(size_t item, std::vector<PMFT_RECORD>& files)>;

// Collects the entries of `items` (given in view order). For each item:
//  1. an item whose record is Deleted is skipped (a file-group entry: when its folder is);
//  2. the path is the record's full path; under parent_folder_for_files a file gives its
//     parent folder's path and record instead, and a path equal to the one collected last
//     is dropped;
//  3. under skip_nested, an item is skipped when it or an ancestor is already collected;
//  4. a file-group entry stands for its files, each that is not Deleted collected as a file
//     (and each checked as in 3); under parent_folder_for_files it stands for its folder
//     instead (one entry, the folder's path), and under include_group_entries it is
//     collected as itself.
std::vector<SelectedEntry> CollectSelectedPaths(const std::vector<SelectedItem>& items,
                                                const SelectOptions& options,
                                                const GroupFilesFn& group_files = {});

// The selected nodes of the folder tree as items, in view order (the ids may come in any
// order, such as a view's selection model gives them), and their entries; the files of a
// file-group entry come in the tree's current order without building their nodes.
std::vector<TreeNodeId> TreeNodesInViewOrder(const FolderTreeModel& model,
                                             std::vector<TreeNodeId> ids);
std::vector<SelectedEntry> CollectTreeSelection(FolderTreeModel& model,
                                                const std::vector<TreeNodeId>& ids,
                                                const SelectOptions& options);

// A full path split at its last separator: "/a/b" gives "/a" and "b", "/a" gives "/" and
// "a", "C:\x" gives "C:\" and "x"; a path without a name below it ("/", "C:\", "relative")
// gives an empty folder and the whole path as name.
struct FolderAndName {
  std::u16string folder;
  std::u16string name;
};
FolderAndName SplitFolderAndName(std::u16string_view path);

// One folder and the names of items in it, the form the file manager and the properties take.
struct FolderNames {
  std::u16string folder;
  std::vector<std::u16string> names;
};

// The collected entries as one folder and names: for every record that is not Deleted its
// name, or for a scan root its full path cut after its last separator ("/home/ann" gives
// "ann"; "/" and "C:" stay whole, "C:" as "C:\"). The folder is that of the last record:
// its parent's full path, or for a root its path before the last separator ("/home", "/"
// for "/home"). When the only name is a file-system root ("/", "C:\") the folder is empty.
FolderNames FolderAndNames(const std::vector<SelectedEntry>& entries);

// The collected paths grouped by their folder (SplitFolderAndName), groups in order of first
// appearance, each with its names in order. Folders compare exactly: on Linux "A" and "a"
// are two folders.
std::vector<FolderNames> GroupPathsByFolder(const std::vector<SelectedEntry>& entries);

}  // namespace quarvel
