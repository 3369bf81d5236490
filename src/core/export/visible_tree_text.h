// The visible tree as plain text for the clipboard: one line per visible row of the selected
// branches, each "<size><indentation><label>" followed by a line feed, no header and no summary.
//
//   size         FormatSize of the record's SubFoldersTotSize, right-aligned in 20 characters
//                (UTF-16 units; a longer text is not cut)
//   indentation  two blanks per level: Depth + 1 times (a scan root of the folder tree gets
//                two levels, a top-level row of the file list one)
//   label        a file-group entry: "[<files> <file(s) in> <folder's full path>]", the count
//                with thousands separators; a folder: its full path; a file of the folder
//                tree: its name; any row of the file list: its full path
//
// Branch walk of a folder: its line; when it is expanded, its children in display order, a
// folder walked the same way, a file as one line, a file-group entry as one line. A
// file-group entry that comes first among the children (always so when it is the only one,
// a folder of files only) gets no line: its files are written in its place, one line each,
// and the subfolders that follow it are walked after them as usual. Later in the order (a
// sort that puts it after subfolders) it is the one summary line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/translate.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

// Whether the view shows a node's children.
using IsExpandedFn = std::function<bool(TreeNodeId)>;
using TranslateFn = std::function<std::string(std::string_view)>;

// The folder tree's text. `selected` are the selected nodes in any order: they are put in
// view order and nested ones are dropped (a file inside a selected folder), Deleted records
// are left out. Each selected folder is written by the branch walk, any other row as one
// line; a selected file-group entry stands for its files, one line each. When nothing
// remains selected, the branch walk of the first top-level row in the view's order (the
// first source's root unless the sort puts another first) is written. `translate` gives the
// file-group phrases.
std::u16string VisibleTreeText(FolderTreeModel& model, const std::vector<TreeNodeId>& selected,
                               const IsExpandedFn& is_expanded, const SizeFormat& format,
                               const TranslateFn& translate = _);

// A row of the file list: a listed record (depth 0) or a duplicate child row (depth 1).
struct ListTextRow {
  const TMFT_RECORD* record = nullptr;
  int32_t depth = 0;
};

// The file list's text: one line per row, in the given order. Pass the selected rows in
// display order (without Deleted records, as the selection collects them), or without a
// selection every visible row: the top-level rows with the duplicate rows of the expanded
// ones after each.
std::u16string VisibleListText(const std::vector<ListTextRow>& rows, const SizeFormat& format);

}  // namespace quarvel
