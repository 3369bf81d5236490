/*
 * Finds an import's folders by path through an open-addressed table of path hashes, confirming
 * each hash hit by spelling the path from the record's parent chain. Folders whose chain does not
 * spell their path go to a map keyed by the whole path. Find and Add share the scratch strings
 * key_, spelled_ and chain_, and Add relies on Find leaving the path's key in key_.
 */
#include "core/csvimport/folder_path_index.h"

#include <algorithm>
#include <functional>

#include "core/model/name_fold.h"

namespace quarvel {

// The returned reference is overwritten by the next call. Only Windows paths are folded, so Linux
// paths compare exactly.
const std::u16string& FolderPathIndex::Key(std::u16string_view path, char16_t separator) {
  key_.assign(path);
  if (separator == u'\\') FoldString(key_);  // Windows paths ignore case
  return key_;
}

// Names joined by the separator from the top of the chain down; a name that already ends
// with the separator (the Linux root "/") takes none after it.
const std::u16string& FolderPathIndex::SpelledKey(const TMFT_RECORD& record, char16_t separator) {
  chain_.clear();
  // Walks up from the record to the topmost ancestor. For example, "/" then "usr" then "lib"
  // spells "/usr/lib".
  for (const TMFT_RECORD* r = &record; r != nullptr; r = r->ParentMFTRec) chain_.push_back(r);
  spelled_.clear();
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
    if (!spelled_.empty() && spelled_.back() != separator) spelled_.push_back(separator);
    (*it)->Name().AppendTo(spelled_);
  }
  if (separator == u'\\') FoldString(spelled_);
  return spelled_;
}

FolderPathIndex::Folder* FolderPathIndex::Find(std::u16string_view path, char16_t separator) {
  const std::u16string& key = Key(path, separator);
  if (!slots_.empty()) {
    const uint64_t hash = std::hash<std::u16string_view>{}(key);
    const size_t mask = slots_.size() - 1;
    // Probing ends at the first free slot, which exists because the table is at most half full. An
    // equal hash is confirmed by the spelled key.
    for (size_t i = hash & mask; slots_[i].folder.record != nullptr; i = (i + 1) & mask) {
      if (slots_[i].hash == hash && SpelledKey(*slots_[i].folder.record, separator) == key) {
        return &slots_[i].folder;
      }
    }
  }
  // The whole-path map is consulted only after the table misses.
  if (whole_.empty()) return nullptr;
  auto found = whole_.find(key);
  return found != whole_.end() ? &found->second : nullptr;
}

void FolderPathIndex::Add(std::u16string_view path, char16_t separator, Folder folder) {
  // Adding a path that is already present changes nothing.
  if (folder.record == nullptr || Find(path, separator) != nullptr) return;
  // key_ holds the path's key again after Find.
  if (SpelledKey(*folder.record, separator) != key_) {
    whole_.emplace(key_, folder);
    return;
  }
  // Grows before the insert would pass half full. The first Add into an empty table gets 1024
  // slots.
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = std::hash<std::u16string_view>{}(key_);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].folder.record != nullptr) i = (i + 1) & mask;
  slots_[i] = {hash, folder};
  ++used_;
}

void FolderPathIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  // Sizes stay powers of two (1024, then doubled), as the mask needs.
  slots_.assign(std::max<size_t>(old.size() * 2, 1024), Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.folder.record == nullptr) continue;
    // Each slot is placed again by its stored hash, without spelling its path.
    size_t i = slot.hash & mask;
    while (slots_[i].folder.record != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace quarvel
