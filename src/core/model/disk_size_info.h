// TDiskSizeInfo: the disk figures of one scan source (capacity, free and used space of the
// file system it lives on), shown by the treemap's free-space strip and the exports.
#pragma once

#include <cstdint>
#include <string>

namespace quarvel {

struct TDiskSizeInfo {
  std::string itempath;
  bool hastotalandfreespace = false;
  uint64_t totalspace = 0;
  uint64_t freespace = 0;  // what this user can still fill (df's Avail)
  uint64_t usedspace = 0;
  uint64_t reservedspace = 0;  // free, but kept for root: neither used nor freespace
};

}  // namespace quarvel
