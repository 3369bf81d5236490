// Texts of the treemap: the label bar's caption, the status text and delayed hint of the
// item under the mouse, and the name the focused tile gives to accessibility tools.
#pragma once

#include <QString>
#include <vector>

#include "core/model/scan_comparison.h"
#include "core/treemap/treemap_draw.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

// "[path] [path] ..." of the sources, trimmed.
QString TreemapSourcesCaption(const std::vector<TreemapSource>& sources);
// The caption while zoomed: "[path]"; for a file-group entry "[N file(s) in path]" with N
// the folder's own files written with thousands separators.
QString TreemapZoomCaption(const TTreeNodeData& node, const NumberFormat& number);

// The hint of a record: its path, then its size and its allocated size on a line each
// (a folder's totals, a file's own sizes); the allocated size in parentheses for a record
// whose allocation is not counted (a further hard link); then `note`, when given, on a line
// of its own.
QString TreemapHintText(const TMFT_RECORD& record, const SizeFormat& format,
                        const QString& note = QString());
// Status and hint of a free-space strip: the caption, "[item path]", the free space.
QString TreemapFreeSpaceText(const TreemapSource& source, const SizeFormat& format);
// "path, size" of a tile, the size as the map measures it; ", note" after it when given.
QString TreemapAccessibleText(const TMFT_RECORD& record, bool use_alloc, const SizeFormat& format,
                              const QString& note = QString());

// The status text of a tile on the Changes map: the item's path, for an item gone since the
// earlier scan its earlier path followed by "(Removed)".
QString TreemapChangeStatusText(const TMFT_RECORD& record, const RecordChange& change);
// The hint of a tile on the Changes map: the path, the kind of change and the size change on
// a line each.
QString TreemapChangeHintText(const TMFT_RECORD& record, const RecordChange& change,
                              const SizeFormat& format);
// "path, kind, size change" of a tile on the Changes map.
QString TreemapChangeAccessibleText(const TMFT_RECORD& record, const RecordChange& change,
                                    const SizeFormat& format);

}  // namespace quarvel
