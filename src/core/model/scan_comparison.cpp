#include "core/model/scan_comparison.h"

#include <algorithm>
#include <string>

namespace quarvel {

namespace {

// Records a tree counts: Children lists hold only those, apart from items removed since the
// scan, which are struck out in place, and items a filter hides in a file list, which stays
// whole.
bool TakesPart(const TMFT_RECORD* record) {
  return record != nullptr && !record->Deleted && !record->Filtered;
}

// Names compared as they are; at equal names a file sorts before a folder, so that a file and
// a folder of one name are two different items.
int CompareItems(const TMFT_RECORD* a, const TMFT_RECORD* b) {
  const int by_name = a->Name().CompareUnits(b->Name());
  if (by_name != 0) return by_name;
  return static_cast<int>(a->IsDirectory()) - static_cast<int>(b->IsDirectory());
}

void SortedChildren(const TMFT_RECORD* folder, std::vector<const TMFT_RECORD*>& out) {
  out.clear();
  if (folder->Children == nullptr) return;
  for (const TMFT_RECORD* child : *folder->Children) {
    if (TakesPart(child)) out.push_back(child);
  }
  std::sort(out.begin(), out.end(),
            [](const TMFT_RECORD* a, const TMFT_RECORD* b) { return CompareItems(a, b) < 0; });
}

// What a record adds to its folder's totals: a file its size, the allocation it counts and
// itself; a folder its totals.
RecordChange OwnShare(const TMFT_RECORD& r) {
  RecordChange share;
  if (r.IsDirectory()) {
    share.size = static_cast<int64_t>(r.SubFoldersTotSize());
    share.allocated = static_cast<int64_t>(r.SubFoldersTotSizeAlloc());
    share.files = r.SubFoldersNumFiles();
    share.partial = r.TotalsIncomplete();
  } else {
    share.size = static_cast<int64_t>(r.FileSize);
    share.allocated = r.DoNotCountFlag ? 0 : static_cast<int64_t>(r.AllocSize);
    share.files = 1;
  }
  return share;
}

uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

ChangeKind KindOfSizeChange(int64_t size) {
  return size > 0 ? ChangeKind::kGrown : size < 0 ? ChangeKind::kShrunk : ChangeKind::kSame;
}

void AddTo(RecordChange& sum, const RecordChange& change) {
  sum.size += change.size;
  sum.allocated += change.allocated;
  sum.files += change.files;
  sum.churn += change.churn;
  sum.partial = sum.partial || change.partial || !change.compared;
}

}  // namespace

std::string_view ChangeWord(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kNew:
      return "new";
    case ChangeKind::kRemoved:
      return "removed";
    case ChangeKind::kGrown:
      return "grown";
    case ChangeKind::kShrunk:
      return "shrunk";
    case ChangeKind::kSame:
      break;
  }
  return "same";
}

const TMFT_RECORD* ComparisonRoot(const TNTFS_FILES& source) {
  return source.FListRoot != nullptr ? source.FListRoot : source.MFTRoot;
}

void ScanComparison::Compare(const std::vector<const TNTFS_FILES*>& current,
                             const std::vector<const TNTFS_FILES*>& earlier) {
  results_.clear();
  removed_from_.clear();
  own_files_.clear();
  root_pairs_.clear();
  unpaired_earlier_.clear();
  // ResultsFor hands out references into results_: it must never grow past this.
  results_.reserve(current.size() + earlier.size());

  struct Root {
    const TNTFS_FILES* source;
    const TMFT_RECORD* record;
    std::u16string path;
    bool paired = false;
  };
  auto roots_of = [](const std::vector<const TNTFS_FILES*>& sources) {
    std::vector<Root> roots;
    for (const TNTFS_FILES* source : sources) {
      if (source == nullptr) continue;
      const TMFT_RECORD* root = ComparisonRoot(*source);
      if (root != nullptr) roots.push_back({source, root, GetRecordPath(root)});
    }
    return roots;
  };
  std::vector<Root> now = roots_of(current);
  std::vector<Root> before = roots_of(earlier);
  std::vector<size_t> partner(now.size(), SIZE_MAX);
  // Equal paths first, then the remaining roots in their order.
  for (size_t i = 0; i < now.size(); ++i) {
    for (size_t j = 0; j < before.size(); ++j) {
      if (!before[j].paired && before[j].path == now[i].path) {
        partner[i] = j;
        before[j].paired = true;
        break;
      }
    }
  }
  size_t next = 0;
  for (size_t i = 0; i < now.size(); ++i) {
    if (partner[i] != SIZE_MAX) continue;
    while (next < before.size() && before[next].paired) ++next;
    if (next == before.size()) break;
    partner[i] = next;
    before[next].paired = true;
  }

  for (size_t i = 0; i < now.size(); ++i) {
    SourceResults& side = ResultsFor(now[i].source);
    if (partner[i] == SIZE_MAX) {
      MarkOneSided(side, now[i].record, ChangeKind::kNew);
      continue;
    }
    const Root& old = before[partner[i]];
    root_pairs_[now[i].record] = old.record;
    CompareTrees(side, now[i].record, ResultsFor(old.source), old.record);
  }
  // Each compared current folder's own files, summed once here: the folder tree shows them at
  // every paint of a file-group entry, and a folder may hold a million files.
  for (const Root& root : now) {
    const SourceResults& side = ResultsFor(root.source);
    for (uint32_t i = 0; i < side.changes.size(); ++i) {
      if (side.known[i] == 0 || !side.changes[i].compared) continue;
      const TMFT_RECORD* r = side.source->arena.RecordAt(i);
      if (r->IsDirectory()) own_files_[r] = SumOwnFiles(r);
    }
  }
  for (const Root& old : before) {
    if (old.paired) continue;
    unpaired_earlier_.push_back(old.record);
    MarkOneSided(ResultsFor(old.source), old.record, ChangeKind::kRemoved);
  }
}

void ScanComparison::CompareTrees(SourceResults& current, const TMFT_RECORD* current_root,
                                  SourceResults& earlier, const TMFT_RECORD* earlier_root) {
  // Matched folders in the order they were reached; every folder's index is below its
  // subfolders', so going backwards adds each folder's sums into its parent's complete.
  struct Pair {
    const TMFT_RECORD* now;
    const TMFT_RECORD* before;
    size_t parent;
    RecordChange sum;
    bool compared;
  };
  std::vector<Pair> pairs{{current_root, earlier_root, SIZE_MAX, {}, true}};
  std::vector<const TMFT_RECORD*> now_children;
  std::vector<const TMFT_RECORD*> before_children;
  std::vector<const TMFT_RECORD*> removed;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const TMFT_RECORD* now = pairs[i].now;
    const TMFT_RECORD* before = pairs[i].before;
    if (now->NotRead() || before->NotRead()) {
      // What one scan did not list is unknown, not new or removed.
      pairs[i].compared = false;
      MarkNotCompared(current, now);
      continue;
    }
    SortedChildren(now, now_children);
    SortedChildren(before, before_children);
    removed.clear();
    RecordChange sum;
    size_t x = 0;
    size_t y = 0;
    while (x < now_children.size() || y < before_children.size()) {
      const int order = x == now_children.size() ? 1
                        : y == before_children.size()
                            ? -1
                            : CompareItems(now_children[x], before_children[y]);
      if (order < 0) {
        AddTo(sum, MarkOneSided(current, now_children[x++], ChangeKind::kNew));
      } else if (order > 0) {
        AddTo(sum, MarkOneSided(earlier, before_children[y], ChangeKind::kRemoved));
        removed.push_back(before_children[y++]);
      } else if (now_children[x]->IsDirectory()) {
        pairs.push_back({now_children[x++], before_children[y++], i, {}, true});
      } else {
        const RecordChange a = OwnShare(*now_children[x]);
        const RecordChange b = OwnShare(*before_children[y++]);
        RecordChange change;
        change.size = a.size - b.size;
        change.allocated = a.allocated - b.allocated;
        change.churn = Magnitude(change.size);
        change.kind = KindOfSizeChange(change.size);
        Set(current, now_children[x++], change);
        AddTo(sum, change);
      }
    }
    pairs[i].sum = sum;
    if (!removed.empty()) removed_from_[now] = removed;
  }
  for (size_t i = pairs.size(); i-- > 0;) {
    RecordChange change;
    if (pairs[i].compared) {
      change = pairs[i].sum;
      change.kind = KindOfSizeChange(change.size);
    } else {
      change.compared = false;
    }
    Set(current, pairs[i].now, change);
    if (pairs[i].parent != SIZE_MAX) AddTo(pairs[pairs[i].parent].sum, change);
  }
}

RecordChange ScanComparison::MarkOneSided(SourceResults& side, const TMFT_RECORD* top,
                                          ChangeKind kind) {
  const int64_t sign = kind == ChangeKind::kRemoved ? -1 : 1;
  RecordChange top_change;
  std::vector<const TMFT_RECORD*> stack{top};
  while (!stack.empty()) {
    const TMFT_RECORD* r = stack.back();
    stack.pop_back();
    RecordChange change = OwnShare(*r);
    change.size *= sign;
    change.allocated *= sign;
    change.files *= sign;
    change.churn = Magnitude(change.size);
    change.kind = kind;
    Set(side, r, change);
    if (r == top) top_change = change;
    if (r->Children == nullptr) continue;
    for (const TMFT_RECORD* child : *r->Children) {
      if (TakesPart(child)) stack.push_back(child);
    }
  }
  return top_change;
}

void ScanComparison::MarkNotCompared(SourceResults& side, const TMFT_RECORD* top) {
  RecordChange unknown;
  unknown.compared = false;
  std::vector<const TMFT_RECORD*> stack{top};
  while (!stack.empty()) {
    const TMFT_RECORD* r = stack.back();
    stack.pop_back();
    Set(side, r, unknown);
    if (r->Children == nullptr) continue;
    for (const TMFT_RECORD* child : *r->Children) {
      if (TakesPart(child)) stack.push_back(child);
    }
  }
}

ScanComparison::SourceResults& ScanComparison::ResultsFor(const TNTFS_FILES* source) {
  for (SourceResults& results : results_) {
    if (results.source == source) return results;
  }
  SourceResults& results = results_.emplace_back();
  results.source = source;
  results.changes.resize(source->arena.RecordCount());
  results.known.assign(source->arena.RecordCount(), 0);
  return results;
}

void ScanComparison::Set(SourceResults& side, const TMFT_RECORD* record,
                         const RecordChange& change) {
  const uint32_t index = side.source->arena.IndexOf(record);
  if (index == RecordArena::kNotFromArena) return;  // not a record of this source's tree
  side.changes[index] = change;
  side.known[index] = 1;
}

const RecordChange* ScanComparison::Find(const TMFT_RECORD* record) const {
  for (const SourceResults& results : results_) {
    const uint32_t index = results.source->arena.IndexOf(record);
    if (index != RecordArena::kNotFromArena && results.known[index] != 0) {
      return &results.changes[index];
    }
  }
  return nullptr;
}

const std::vector<const TMFT_RECORD*>& ScanComparison::RemovedFrom(
    const TMFT_RECORD* current_folder) const {
  static const std::vector<const TMFT_RECORD*> kNone;
  auto found = removed_from_.find(current_folder);
  return found == removed_from_.end() ? kNone : found->second;
}

const TMFT_RECORD* ScanComparison::EarlierRootOf(const TMFT_RECORD* current_root) const {
  auto found = root_pairs_.find(current_root);
  return found == root_pairs_.end() ? nullptr : found->second;
}

RecordChange ScanComparison::OwnFilesChange(const TMFT_RECORD* current_folder) const {
  auto found = own_files_.find(current_folder);
  if (found != own_files_.end()) return found->second;
  RecordChange none;  // not a compared folder of the current trees
  none.compared = false;
  return none;
}

RecordChange ScanComparison::SumOwnFiles(const TMFT_RECORD* current_folder) const {
  RecordChange sum;
  auto add_files = [&](auto&& records) {
    for (const TMFT_RECORD* r : records) {
      if (!TakesPart(r) || r->IsDirectory()) continue;
      if (const RecordChange* change = Find(r)) AddTo(sum, *change);
    }
  };
  if (current_folder->Children != nullptr) add_files(*current_folder->Children);
  add_files(RemovedFrom(current_folder));
  sum.kind = KindOfSizeChange(sum.size);
  return sum;
}

}  // namespace quarvel
