#include "core/views/tree_paths.h"

#include <algorithm>

#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/model/record_leases.h"

namespace quarvel {

namespace {

// Units: a std::u16string_view or a record name's narrow units; equal units hash equally.
template <class Units>
uint64_t FoldedHash(Units name) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char16_t c : name) {
    hash ^= FoldChar(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IsChildOf(const TMFT_RECORD* child, const TMFT_RECORD& folder) {
  return child != nullptr && child->ParentMFTRec == &folder;
}

// Where the names below `root` begin in `path`, or npos when the root does not hold it.
size_t NamesStart(const TMFT_RECORD& root, std::u16string_view path) {
  const std::u16string root_path = GetRecordPath(&root);
  if (root_path.empty() || path.size() < root_path.size()) return std::u16string_view::npos;
  const char16_t separator = PathSeparatorForRoot(root.Name());
  const std::u16string_view head = path.substr(0, root_path.size());
  // A Linux file system tells "Data" from "data"; Windows-style paths do not.
  const bool same =
      separator == u'/' ? head == root_path : CompareFoldedNames(head, root_path) == 0;
  if (!same) return std::u16string_view::npos;
  if (path.size() == root_path.size() || root_path.back() == separator) return root_path.size();
  // "/data" holds "/data/x" but not "/database".
  return path[root_path.size()] == separator ? root_path.size() + 1 : std::u16string_view::npos;
}

}  // namespace

const RecordPathFinder::FolderIndex& RecordPathFinder::IndexOf(const TMFT_RECORD& folder) {
  const std::vector<PMFT_RECORD>& children = *folder.Children;
  FolderIndex& index = indexes_[&folder];
  if (index.data == children.data() && index.size == children.size()) return index;
  index.data = children.data();
  index.size = children.size();
  index.by_hash.clear();
  index.by_hash.reserve(children.size());
  for (PMFT_RECORD child : children) {
    if (IsChildOf(child, folder)) {
      const uint64_t hash = child->Name().Visit([](auto units) { return FoldedHash(units); });
      index.by_hash.emplace_back(hash, child);
    }
  }
  // Stable: equal hashes keep the list order, so the first folded match is the same one a
  // search of the list finds.
  std::stable_sort(index.by_hash.begin(), index.by_hash.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return index;
}

PMFT_RECORD RecordPathFinder::FindChild(const TMFT_RECORD& folder, std::u16string_view name) {
  if (folder.Children == nullptr || name.empty()) return nullptr;
  PMFT_RECORD folded = nullptr;
  auto consider = [&](PMFT_RECORD child) {
    if (child->Name() == name) return true;
    if (folded == nullptr && CompareFoldedNames(child->Name(), name) == 0) folded = child;
    return false;
  };
  if (folder.Children->size() < kIndexFrom) {
    for (PMFT_RECORD child : *folder.Children) {
      if (IsChildOf(child, folder) && consider(child)) return child;
    }
    return folded;
  }
  const FolderIndex& index = IndexOf(folder);
  const uint64_t hash = FoldedHash(name);
  auto it = std::lower_bound(index.by_hash.begin(), index.by_hash.end(), hash,
                             [](const auto& entry, uint64_t h) { return entry.first < h; });
  for (; it != index.by_hash.end() && it->first == hash; ++it) {
    if (consider(it->second)) return it->second;
  }
  return folded;
}

PMFT_RECORD RecordPathFinder::Find(const std::vector<PMFT_RECORD>& roots,
                                   std::u16string_view path) {
  for (PMFT_RECORD root : roots) {
    if (root == nullptr) continue;
    size_t pos = NamesStart(*root, path);
    if (pos == std::u16string_view::npos) continue;
    const char16_t separator = PathSeparatorForRoot(root->Name());
    PMFT_RECORD record = root;
    while (record != nullptr && pos < path.size()) {
      size_t end = path.find(separator, pos);
      if (end == std::u16string_view::npos) end = path.size();
      if (end > pos) record = FindChild(*record, path.substr(pos, end - pos));
      pos = end + 1;
    }
    if (record != nullptr) return record;
  }
  return nullptr;
}

PMFT_RECORD FindRecordByPath(const std::vector<PMFT_RECORD>& roots, std::u16string_view path) {
  RecordPathFinder finder;
  return finder.Find(roots, path);
}

std::vector<PMFT_RECORD> SourceRoots(const std::vector<TNTFS_FILES*>& sources) {
  std::vector<PMFT_RECORD> roots;
  roots.reserve(sources.size());
  for (TNTFS_FILES* source : sources) {
    roots.push_back(source != nullptr ? source->FindDir(kRootRecNo) : nullptr);
  }
  return roots;
}

size_t MarkDeletedSubtree(PMFT_RECORD record, std::vector<PMFT_RECORD>& newly_deleted) {
  if (record == nullptr) return 0;
  size_t marked = 0;
  // Depth-first with an explicit stack: trees may be very deep. A child is entered only from
  // the folder it names as its parent, and never the start again, so every record is visited
  // once whatever the Children lists hold.
  std::vector<PMFT_RECORD> stack{record};
  while (!stack.empty()) {
    PMFT_RECORD r = stack.back();
    stack.pop_back();
    if (!r->Deleted) {
      r->Deleted = true;
      newly_deleted.push_back(r);
      ++marked;
    }
    if (r->Children == nullptr) continue;
    for (auto it = r->Children->rbegin(); it != r->Children->rend(); ++it) {
      if (IsChildOf(*it, *r) && *it != record) stack.push_back(*it);
    }
  }
  return marked;
}

namespace {

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

bool IsDriveRootPath(std::u16string_view path) {
  return path.size() == 3 && path[1] == u':' && path[2] == u'\\';
}

}  // namespace

bool MarkRemovedPath(const std::vector<PMFT_RECORD>& roots, std::u16string_view folder,
                     std::u16string_view name, std::vector<PMFT_RECORD>& newly_deleted,
                     RecordPathFinder* finder) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kWrite);
  const std::u16string_view trimmed = TrimBlanks(name);
  if (trimmed.empty() || roots.empty()) return false;
  RecordPathFinder local;
  RecordPathFinder& find = finder != nullptr ? *finder : local;
  // The separator of the folder's own style: a Windows-style folder holds a "\" or a drive.
  const bool windows_style =
      folder.find(u'\\') != std::u16string_view::npos || (folder.size() >= 2 && folder[1] == u':');
  const char16_t separator = windows_style ? u'\\' : u'/';
  auto lookup = [&](std::u16string_view item) -> PMFT_RECORD {
    std::u16string path(folder);
    if (path.empty() || path.back() != separator) path.push_back(separator);
    path.append(item);
    if (IsDriveRootPath(path)) return nullptr;
    return find.Find(roots, path);
  };
  PMFT_RECORD record = lookup(name);
  if (record == nullptr && trimmed.size() != name.size()) record = lookup(trimmed);
  if (record == nullptr || record->ParentMFTRec == nullptr) return false;  // a scan root
  for (PMFT_RECORD root : roots) {
    if (record == root) return false;
  }
  return MarkDeletedSubtree(record, newly_deleted) > 0;
}

}  // namespace quarvel
