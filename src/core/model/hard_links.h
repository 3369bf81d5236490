// THardLinks: the inode identity of the files that have more than one name (st_nlink > 1).
//
// The records do not carry inode numbers: only a file with further names needs one, so that
// an export can name the inode and a reader of it can count the allocation once. Like the
// scan marks, this lives beside the records in a table keyed by record, filled by the folder
// walk and by the import of a file that lists inodes, and cleared with the records.
//
// Threads: filled by one thread (the walk's numbering pass, an import); read after the scan.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/model/record.h"

namespace quarvel {

struct THardLink {
  uint64_t device = 0;  // st_dev as one number (major << 32 | minor), 0 when not known
  uint64_t inode = 0;
  uint32_t links = 0;  // st_nlink; 0 when not known
};

class THardLinks {
 public:
  void Add(const TMFT_RECORD* record, const THardLink& link) { links_[record] = link; }
  // The record's inode, or nullptr when it has a single name or none is known.
  const THardLink* Find(const TMFT_RECORD* record) const {
    if (links_.empty()) return nullptr;
    auto it = links_.find(record);
    return it == links_.end() ? nullptr : &it->second;
  }
  bool Empty() const { return links_.empty(); }
  size_t Size() const { return links_.size(); }
  void Clear() { links_.clear(); }

 private:
  std::unordered_map<const TMFT_RECORD*, THardLink> links_;
};

}  // namespace quarvel
