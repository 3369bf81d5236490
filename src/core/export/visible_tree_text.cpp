/*
 * Builds the plain-text export of the folder tree and of the file list. TextWriter gathers
 * right-aligned size, indentation and label lines into one UTF-16 buffer. BranchWalk drives the
 * model's tree walk over expanded folders and decides which rows write lines and which have their
 * children walked. VisibleTreeText walks either the selection or the first top-level row, and
 * VisibleListText writes given rows as full paths; each ends with Take.
 */
#include "core/export/visible_tree_text.h"

#include <algorithm>

#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"
#include "core/views/selected_paths.h"

namespace quarvel {

namespace {

// Sizes are padded on the left to this many UTF-16 units; for example a 6-unit size text gets 14
// blanks, and a longer text is kept whole.
constexpr size_t kSizeWidth = 20;

class TextWriter {
 public:
  // Holds references only, so the format and translate function must outlive the writer.
  TextWriter(const SizeFormat& format, const TranslateFn& translate)
      : format_(format), translate_(translate) {}

  // One line: size, indentation of `depth`, label.
  void Line(const TMFT_RECORD& record, int32_t depth, std::u16string_view label) {
    const std::u16string size = FileNameToUtf16(FormatSize(record.SubFoldersTotSize(), format_));
    if (size.size() < kSizeWidth) text_.append(kSizeWidth - size.size(), u' ');
    text_ += size;
    // Depth 0 gives two blanks and depth 2 gives six; a depth below -1 is clamped to no
    // indentation.
    text_.append(2 * static_cast<size_t>(std::max(depth + 1, 0)), u' ');
    text_ += label;
    text_ += u'\n';  // pasted into editors and terminals of this system
  }

  // A row of the folder tree.
  void TreeRow(const TTreeNodeData& node) {
    const TMFT_RECORD& r = *node.Record;
    if (node.IsFileGroup) {
      // The file count and path come from the parent folder when it is set, otherwise from the
      // group's own record.
      const TMFT_RECORD& folder = node.ParentRecord != nullptr ? *node.ParentRecord : r;
      const int32_t files = folder.ThisFolderNumFiles();
      std::u16string label = u"[" + FileNameToUtf16(FormatCount(files, format_.number)) + u" ";
      label += FileNameToUtf16(translate_(files == 1 ? "文件在    " : "文件在     "));
      label += u" " + GetRecordPath(&folder) + u"]";
      Line(r, node.Depth, label);
    } else if (r.IsDirectory()) {
      Line(r, node.Depth, GetRecordPath(&r));
    } else {
      Line(r, node.Depth, r.Name().ToU16());
    }
  }

  // Moves the buffer out, so it is called once, after the last line.
  std::u16string Take() { return std::move(text_); }

 private:
  const SizeFormat& format_;
  const TranslateFn& translate_;
  std::u16string text_;
};

// Writes the branch of `start`: see the header for the rules.
void BranchWalk(FolderTreeModel& model, TreeNodeId start, const IsExpandedFn& is_expanded,
                TextWriter& writer) {
  // first_pending[level]: the next child seen at that level is its folder's first one.
  std::vector<bool> first_pending(2, false);
  // An empty is_expanded or a missing node id counts as collapsed.
  auto expanded = [&](const TreeWalkItem& item) {
    return item.id != kNoTreeNode && is_expanded && is_expanded(item.id);
  };
  model.Walk(start, WalkOptions{}, [&](const TreeWalkItem& item) {
    const TTreeNodeData& node = *item.node;
    const auto level = static_cast<size_t>(item.level);
    // Keeps level + 1 indexable for the writes below.
    if (first_pending.size() < level + 2) first_pending.resize(level + 2, false);
    const bool first = first_pending[level];
    // The flag is used once, by the first row seen at this level. Clearing the level below keeps a
    // flag from an earlier folder from reaching later rows.
    first_pending[level] = false;
    first_pending[level + 1] = false;
    if (node.IsFileGroup) {
      // Continuing without a line lets the group's files be written at its place. At level 0 the
      // walk started on the group itself, so the group gets its summary line instead.
      if (level > 0 && first) return WalkStep::kContinue;  // its files in its place
      writer.TreeRow(node);
      return WalkStep::kSkipChildren;
    }
    writer.TreeRow(node);
    if (!node.Record->IsDirectory() || !expanded(item)) return WalkStep::kSkipChildren;
    first_pending[level + 1] = true;
    return WalkStep::kContinue;
  });
}

}  // namespace

std::u16string VisibleTreeText(FolderTreeModel& model, const std::vector<TreeNodeId>& selected,
                               const IsExpandedFn& is_expanded, const SizeFormat& format,
                               const TranslateFn& translate) {
  TextWriter writer(format, translate);
  SelectOptions options;
  options.skip_nested = true;
  const std::vector<SelectedEntry> entries = CollectTreeSelection(model, selected, options);
  if (entries.empty()) {
    // With nothing selected, only the first top-level row's branch is written; an empty model
    // gives an empty text.
    if (model.TopLevelCount() > 0) BranchWalk(model, model.TopLevel(0), is_expanded, writer);
    return writer.Take();
  }
  for (const SelectedEntry& entry : entries) {
    const TTreeNodeData node = model.Data(entry.node);
    if (node.IsFileGroup) {
      // A file of the selected file-group entry, two levels below the entry.
      TTreeNodeData file = node;
      // Clearing IsFileGroup makes TreeRow write the file's name, not a group summary.
      file.IsFileGroup = false;
      file.Record = entry.record;
      file.Depth = node.Depth + 2;
      writer.TreeRow(file);
    } else if (node.Record->IsDirectory()) {
      BranchWalk(model, entry.node, is_expanded, writer);
    } else {
      writer.TreeRow(node);
    }
  }
  return writer.Take();
}

std::u16string VisibleListText(const std::vector<ListTextRow>& rows, const SizeFormat& format) {
  // Only Line is called here, so the empty translate function is never invoked.
  const TranslateFn unused;
  TextWriter writer(format, unused);
  for (const ListTextRow& row : rows) {
    if (row.record != nullptr) writer.Line(*row.record, row.depth, GetRecordPath(row.record));
  }
  return writer.Take();
}

}  // namespace quarvel
