/*
 * Turns the selected rows of a view into SelectedEntry paths, and splits or groups those paths by
 * folder. CollectSelectedPaths walks the items once, in view order, and hands each kept path to a
 * Collector. The Collector remembers the records already collected and the folders of group
 * entries, so later items below them can be skipped. CollectTreeSelection first puts tree node ids
 * into view order with TreeNodesInViewOrder, then supplies a walk of the tree for the files of a
 * group entry. SplitFolderAndName underlies FolderAndNames and GroupPathsByFolder.
 */
#include "core/views/selected_paths.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/model/ntfs_files.h"

namespace quarvel {

namespace {

// The files a file-group entry holds when the view gives no order of its own: the folder's
// Children list order.
void ListedFiles(const TMFT_RECORD& folder, std::vector<PMFT_RECORD>& files) {
  // Only children that name this folder as their parent, are files and are not Filtered are
  // listed. The list is appended to, so the caller must clear it first.
  if (folder.Children == nullptr) return;
  for (PMFT_RECORD child : *folder.Children) {
    if (child != nullptr && child->ParentMFTRec == &folder && !child->IsDirectory() &&
        !child->Filtered) {
      files.push_back(child);
    }
  }
}

class Collector {
 public:
  explicit Collector(const SelectOptions& options) : options_(options) {}

  // Whether `record` or one of its ancestors is collected already (under skip_nested).
  bool Nested(const TMFT_RECORD* record) const {
    if (!options_.skip_nested) return false;
    // A file whose folder has a collected group entry counts as nested, even though the folder
    // itself is not in collected_.
    if (!record->IsDirectory() && grouped_.count(record->ParentMFTRec) != 0) return true;
    // Up to the top of the record's tree, which also ends the climb on a parent cycle.
    const TMFT_RECORD* top = TopOf(record);
    // The record itself is checked first, so under skip_nested a record selected twice is
    // collected only once.
    for (const TMFT_RECORD* r = record;; r = r->ParentMFTRec) {
      if (collected_.count(r) != 0) return true;
      if (r == top) return false;
    }
  }

  // Whether `path` repeats the one collected last, which parent_folder_for_files drops.
  bool Repeats(const std::u16string& path) const {
    // Only an equal path right before is dropped. With files selected in folders A, B, A, the
    // folder A appears twice unless skip_nested also holds.
    return options_.parent_folder_for_files && !out_.empty() && out_.back().path == path;
  }

  void Add(std::u16string path, PMFT_RECORD record, size_t item) {
    out_.push_back({std::move(path), record, record->IsDirectory(), false, item});
    collected_.insert(record);
  }

  // A file-group entry collected in place of its files: the folder's files count as
  // collected from now on, its subfolders do not.
  void AddGroup(std::u16string path, PMFT_RECORD folder, size_t item, bool as_itself) {
    // is_folder is always true here. The folder goes into grouped_, not collected_, so its
    // subfolders are not nested under it.
    out_.push_back({std::move(path), folder, true, as_itself, item});
    grouped_.insert(folder);
  }

  std::vector<SelectedEntry> Take() { return std::move(out_); }

 private:
  const SelectOptions& options_;
  std::vector<SelectedEntry> out_;
  std::unordered_set<const TMFT_RECORD*> collected_;  // the records of the entries
  std::unordered_set<const TMFT_RECORD*> grouped_;    // folders of collected file-group entries
};

}  // namespace

std::vector<SelectedEntry> CollectSelectedPaths(const std::vector<SelectedItem>& items,
                                                const SelectOptions& options,
                                                const GroupFilesFn& group_files) {
  Collector collector(options);
  std::vector<PMFT_RECORD> files;
  for (size_t i = 0; i < items.size(); ++i) {
    const SelectedItem& item = items[i];
    if (item.is_file_group) {
      PMFT_RECORD folder = item.folder;
      // A group entry is skipped when its folder or its own group record is Deleted; a null group
      // record does not skip it.
      if (folder == nullptr || folder->Deleted || (item.record != nullptr && item.record->Deleted))
        continue;
      // Under either option the group becomes one entry with its folder's path; is_file_group is
      // set only for include_group_entries.
      if (options.include_group_entries || options.parent_folder_for_files) {
        std::u16string path = GetRecordPath(folder);
        if (collector.Repeats(path) || collector.Nested(folder)) continue;
        collector.AddGroup(std::move(path), folder, i, options.include_group_entries);
        continue;
      }
      if (collector.Nested(folder)) continue;
      files.clear();
      if (group_files) {
        group_files(i, files);
      } else {
        ListedFiles(*folder, files);
      }
      for (PMFT_RECORD file : files) {
        // Every file of the group keeps the group's index i, so several entries can share one
        // item.
        if (file == nullptr || file->Deleted || collector.Nested(file)) continue;
        collector.Add(GetRecordPath(file), file, i);
      }
      continue;
    }
    PMFT_RECORD record = item.record;
    if (record == nullptr || record->Deleted) continue;
    PMFT_RECORD target = record;
    // A record without a parent keeps its own path even under parent_folder_for_files.
    if (options.parent_folder_for_files && !record->IsDirectory() &&
        record->ParentMFTRec != nullptr) {
      target = record->ParentMFTRec;
    }
    std::u16string path = GetRecordPath(target);
    // Nested is checked on the selected record, not the target. The climb from a file still passes
    // its parent, and a grouped parent makes the file nested.
    if (collector.Repeats(path) || collector.Nested(record)) continue;
    collector.Add(std::move(path), target, i);
  }
  return collector.Take();
}

std::vector<TreeNodeId> TreeNodesInViewOrder(const FolderTreeModel& model,
                                             std::vector<TreeNodeId> ids) {
  // Each node's rows from the top level down: their lexicographic order is the view order.
  std::vector<std::pair<std::vector<uint32_t>, TreeNodeId>> keyed;
  keyed.reserve(ids.size());
  for (TreeNodeId id : ids) {
    if (id == kNoTreeNode || id >= model.NodeCount()) continue;
    std::vector<uint32_t> rows;
    for (TreeNodeId n = id; n != kNoTreeNode; n = model.Parent(n)) {
      rows.push_back(static_cast<uint32_t>(model.Row(n)));
    }
    // The climb gathers rows leaf first. Once reversed, an ancestor's key is a prefix of its
    // descendants' keys and sorts before them. Rows compare as numbers, so [0,2] comes before
    // [0,10].
    std::reverse(rows.begin(), rows.end());
    keyed.emplace_back(std::move(rows), id);
  }
  std::sort(keyed.begin(), keyed.end());
  ids.clear();
  for (const auto& [rows, id] : keyed) {
    // After sorting, duplicate ids sit side by side, so comparing with the last kept id removes
    // every repeat.
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  return ids;
}

std::vector<SelectedEntry> CollectTreeSelection(FolderTreeModel& model,
                                                const std::vector<TreeNodeId>& ids,
                                                const SelectOptions& options) {
  const std::vector<TreeNodeId> order = TreeNodesInViewOrder(model, ids);
  std::vector<SelectedItem> items;
  items.reserve(order.size());
  for (TreeNodeId id : order) {
    const bool group = model.IsFileGroup(id);
    // items[k] comes from order[k]. This lets group_files and the node assignment below map an
    // item index back to its node.
    items.push_back({model.Record(id), group, group ? model.Data(id).ParentRecord : nullptr});
  }
  // A file-group entry's files in the tree's order; Walk reads unbuilt children straight from
  // the records.
  auto group_files = [&](size_t item, std::vector<PMFT_RECORD>& files) {
    model.Walk(order[item], WalkOptions{}, [&](const TreeWalkItem& step) {
      // Level 0 is the group node itself; each child at level 1 is taken and its own children are
      // skipped.
      if (step.level == 0) return WalkStep::kContinue;
      files.push_back(step.node->Record);
      return WalkStep::kSkipChildren;
    });
  };
  std::vector<SelectedEntry> entries = CollectSelectedPaths(items, options, group_files);
  for (SelectedEntry& entry : entries) entry.node = order[entry.item];
  return entries;
}

ScannedItem SelectedEntry::Scanned() const {
  ScannedItem scanned;
  scanned.is_folder = is_folder;
  // Folders, group entries included, keep the default size and date.
  if (record != nullptr && !is_folder) {
    scanned.size = record->FileSize;
    scanned.modified = record->ModifiedDate;
  }
  return scanned;
}

FolderAndName SplitFolderAndName(std::u16string_view path) {
  // A drive letter or a leading "\\" selects the backslash; other paths split at "/". So "C:/x"
  // finds no separator and comes back whole as the name.
  const bool windows_style =
      path.size() >= 2 && (path[1] == u':' || (path[0] == u'\\' && path[1] == u'\\'));
  const char16_t separator = windows_style ? u'\\' : u'/';
  const size_t last = path.rfind(separator);
  if (last == std::u16string_view::npos || last + 1 == path.size()) {
    return {std::u16string(), std::u16string(path)};
  }
  std::u16string folder(path.substr(0, last));
  if (folder.empty() || (folder.size() == 2 && folder[1] == u':')) folder.push_back(separator);
  return {std::move(folder), std::u16string(path.substr(last + 1))};
}

FolderNames FolderAndNames(const std::vector<SelectedEntry>& entries) {
  FolderNames result;
  const TMFT_RECORD* last = nullptr;
  for (const SelectedEntry& entry : entries) {
    const TMFT_RECORD* r = entry.record;
    if (r == nullptr || r->Deleted) continue;
    if (r->ParentMFTRec != nullptr) {
      result.names.emplace_back(r->Name());
    } else {
      result.names.push_back(SplitFolderAndName(GetRecordPath(r)).name);
    }
    last = r;
  }
  if (last == nullptr) return result;
  // The folder follows the last kept record only; earlier records in other folders do not change
  // it.
  result.folder = last->ParentMFTRec != nullptr ? GetRecordPath(last->ParentMFTRec)
                                                : SplitFolderAndName(GetRecordPath(last)).folder;
  return result;
}

std::vector<FolderNames> GroupPathsByFolder(const std::vector<SelectedEntry>& entries) {
  std::vector<FolderNames> groups;
  std::unordered_map<std::u16string, size_t> group_of;  // folder -> index in groups
  for (const SelectedEntry& entry : entries) {
    FolderAndName split = SplitFolderAndName(entry.path);
    // The next group index is stored only for a new folder: "/a/x", "/b/y", "/a/z" give "/a" with
    // x and z, then "/b" with y.
    auto [it, added] = group_of.try_emplace(split.folder, groups.size());
    if (added) groups.push_back({std::move(split.folder), {}});
    groups[it->second].names.push_back(std::move(split.name));
  }
  return groups;
}

}  // namespace quarvel
