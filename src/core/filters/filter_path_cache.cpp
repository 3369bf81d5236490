// Full paths for filtering, built once per folder.
//
// The rules are GetRecordPath's (ntfs_files.cpp): every ancestor contributes its name and a
// separator unless the name already ends with one; a lone root is its name, with "\" added
// to a drive name like "C:"; the separator is the one of the topmost record's name. The
// filter tests compare both for every record of their trees.
#include "core/filters/filter.h"
#include "core/model/ntfs_files.h"

namespace quarvel {

namespace {

// The same bound on the parent chain as GetRecordPath; only a parent cycle reaches it.
constexpr size_t kMaxDepth = 4096;

size_t SlotIndex(const TMFT_RECORD* folder, size_t mask) {
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(folder)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 32) & mask;
}

}  // namespace

const FilterPathCache::Entry* FilterPathCache::Find(const TMFT_RECORD* folder) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = SlotIndex(folder, mask);; i = (i + 1) & mask) {
    if (slots_[i].folder == folder) return &slots_[i].entry;
    if (slots_[i].folder == nullptr) return nullptr;
  }
}

void FilterPathCache::Insert(const TMFT_RECORD* folder, const Entry& entry) {
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{nullptr, {}});
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.folder) Insert(slot.folder, slot.entry);
    }
  }
  const size_t mask = slots_.size() - 1;
  size_t i = SlotIndex(folder, mask);
  while (slots_[i].folder != nullptr) i = (i + 1) & mask;
  slots_[i] = Slot{folder, entry};
  ++used_;
}

void FilterPathCache::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
  last_folder_ = nullptr;
  storage_.clear();
  storage_.shrink_to_fit();
  chain_.clear();
  path_.clear();
}

// The ancestor prefix for the children of folder: the folder's own prefix, its name and a
// separator. False when the parent chain is too deep (a cycle): callers fall back to
// GetRecordPath, which applies its own bound.
bool FilterPathCache::Prefix(const TMFT_RECORD* folder, Entry& entry) {
  if (folder == last_folder_ && folder != nullptr) {
    entry = last_entry_;
    return true;
  }
  chain_.clear();
  Entry base{0, 0, 0};
  bool have_base = false;
  for (const TMFT_RECORD* p = folder; p != nullptr; p = p->ParentMFTRec) {
    if (const Entry* found = Find(p)) {
      base = *found;
      have_base = true;
      break;
    }
    if (chain_.size() >= kMaxDepth) return false;
    chain_.push_back(p);
  }
  if (chain_.empty()) {
    entry = base;
    last_folder_ = folder;
    last_entry_ = base;
    return true;
  }
  if (!have_base) base.separator = PathSeparatorForRoot(chain_.back()->Name());
  Entry current = base;
  for (size_t i = chain_.size(); i-- > 0;) {
    const RecordName name = chain_[i]->Name();
    const size_t offset = storage_.size();
    if (offset + current.length + name.size() + 1 > UINT32_MAX) return false;
    // Reserve first: the copy of the parent's prefix then reads from storage that does not
    // move while it is appended to.
    storage_.reserve(offset + current.length + name.size() + 1);
    storage_.append(storage_.data() + current.offset, current.length);
    name.AppendTo(storage_);
    if (name.empty() || name.back() != base.separator) storage_.push_back(base.separator);
    current = Entry{static_cast<uint32_t>(offset), static_cast<uint32_t>(storage_.size() - offset),
                    base.separator};
    Insert(chain_[i], current);
  }
  entry = current;
  last_folder_ = folder;
  last_entry_ = current;
  return true;
}

std::u16string_view FilterPathCache::AncestorPrefix(const TMFT_RECORD* record) {
  if (record == nullptr || record->ParentMFTRec == nullptr) return {};
  Entry entry;
  if (!Prefix(record->ParentMFTRec, entry)) {
    path_ = GetRecordPath(record, true, false);
    return path_;
  }
  return std::u16string_view(storage_).substr(entry.offset, entry.length);
}

std::u16string_view FilterPathCache::FullPath(const TMFT_RECORD* record, bool trailing_separator,
                                              size_t* length_without_trailing) {
  path_.clear();
  if (record == nullptr) {
    if (length_without_trailing) *length_without_trailing = 0;
    return path_;
  }
  char16_t separator = 0;
  Entry entry;
  if (record->ParentMFTRec == nullptr) {
    record->Name().AppendTo(path_);
    if (path_.size() == 2 && path_[1] == u':') path_.push_back(u'\\');
    separator = PathSeparatorForRoot(record->Name());
  } else if (Prefix(record->ParentMFTRec, entry)) {
    path_.assign(storage_, entry.offset, entry.length);
    record->Name().AppendTo(path_);
    separator = entry.separator;
  } else {
    path_ = GetRecordPath(record, false, false);
    const TMFT_RECORD* root = record;
    for (size_t depth = 1; root->ParentMFTRec != nullptr && depth < kMaxDepth; ++depth) {
      root = root->ParentMFTRec;
    }
    separator = PathSeparatorForRoot(root->Name());
  }
  if (length_without_trailing) *length_without_trailing = path_.size();
  if (trailing_separator && record->IsDirectory() && (path_.empty() || path_.back() != separator)) {
    path_.push_back(separator);
  }
  return path_;
}

}  // namespace quarvel
