// The disk figures of a source: capacity and free space of the file system it lies on.
#pragma once

#include <string>

#include "core/model/disk_size_info.h"

namespace quarvel {

// itempath := path. A folder or mount point gets the figures of its file system; a block
// device or image file those of the mount point where its file system is mounted. Anything
// else (an unmounted device, a dump or file list, a path that does not exist) gets none:
// hastotalandfreespace stays false. usedspace is left for the scan to fill.
TDiskSizeInfo FillDiskSizeInfo(const std::string& path);

// The figures of a scanned source once items have left its result: usedspace becomes
// `used_now` (its root's allocated total now), and capacity and free space are read anew
// from the file system of `path` (the file the source reads) when FillDiskSizeInfo finds
// one, so they show what the removal freed (nothing for an item moved to a trash on the same
// file system). A source whose file system is not at hand (a dump, a file list, a portable
// device, an unmounted volume) keeps the scan's capacity and free space.
TDiskSizeInfo DiskSizeInfoNow(TDiskSizeInfo scanned, const std::string& path, uint64_t used_now);

}  // namespace quarvel
