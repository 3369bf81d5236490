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

}  // namespace quarvel
