// The folders of a file list import, found by their path as the list writes it.
//
// A list of ten million rows names about a million folders, each by its whole path. Keeping
// those paths as keys cost more than the folder records themselves, so a folder is kept as a
// hash of its path beside its record, and a lookup checks a match by spelling the path from
// the record's chain of names. The answer is exactly that of a map keyed by the whole path.
// A folder whose chain does not spell its path (a name cut at the name limit, an empty path
// component that names a folder by its whole path) is kept under its whole path instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"

namespace quarvel {

class FolderPathIndex {
 public:
  // A folder of the index. `on_demand`: made for the rows below it; its own row has not been
  // read yet.
  struct Folder {
    PMFT_RECORD record = nullptr;
    bool on_demand = false;
  };

  // The folder added for path, or nullptr. `separator` is the path's separator: with '\' the
  // path is a Windows path and matches whatever its case. The pointer is valid until the next
  // Add.
  Folder* Find(std::u16string_view path, char16_t separator);
  // Adds a folder for path unless one is there already (the first one stays).
  void Add(std::u16string_view path, char16_t separator, Folder folder);

 private:
  struct Slot {
    uint64_t hash = 0;
    Folder folder;  // record nullptr: the slot is free
  };

  // The key of a path: the path itself, folded for Windows paths, in key_.
  const std::u16string& Key(std::u16string_view path, char16_t separator);
  // The key of the path the record's chain of names spells, in spelled_.
  const std::u16string& SpelledKey(const TMFT_RECORD& record, char16_t separator);
  void Grow();

  std::vector<Slot> slots_;  // open addressing, a power of two in size, at most half full
  size_t used_ = 0;
  std::unordered_map<std::u16string, Folder> whole_;  // keys the chains do not spell
  std::u16string key_;
  std::u16string spelled_;
  std::vector<const TMFT_RECORD*> chain_;
};

}  // namespace quarvel
