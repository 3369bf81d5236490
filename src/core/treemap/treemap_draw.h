// The treemap drawing pass: the sources side by side (with optional free-space strips), the
// descent through the folder tree, the squarified layout of each folder, cushions and folder
// frames painted into a 24-bit bitmap, and the label texts collected as a list for the
// image layer to draw (text needs a font, which the core does not have). The tile of a folder
// the scan did not read (unread or unreached, scan_marks.h) is hatched over its whole area.
//
// The pass reads the tree through TreemapTree and writes nothing into it or into the
// records: layout rectangles are returned in the result, so a later drawing can never meet
// rectangles left over from an earlier one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/disk_size_info.h"
#include "core/model/ntfs_files.h"
#include "core/treemap/colors.h"
#include "core/treemap/cushion.h"
#include "core/treemap/treemap_types.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"

namespace quarvel {

// The folder tree as the treemap sees it.
class TreemapTree {
 public:
  virtual ~TreemapTree() = default;
  // The children of a node in the tree's current order; empty for a node without children
  // (a file, an empty folder, a folder whose children are all filtered out).
  virtual void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) = 0;
};

// A FolderTreeModel seen as a TreemapTree (its children in its current sort order).
class FolderTreeTreemapTree : public TreemapTree {
 public:
  explicit FolderTreeTreemapTree(FolderTreeModel& model) : model_(model) {}
  void CollectChildren(const TTreeNodeData& parent, std::vector<TTreeNodeData>& out) override {
    model_.CollectChildren(parent, out);
  }

 private:
  FolderTreeModel& model_;
};

// What the pass measures and paints of each node: the area it takes among its siblings, whether
// it takes any, the colour of its tile when it is a leaf and the size its label shows. The
// normal map measures the records' sizes and colours files by their extension (the pass's own
// measure when the request gives none); the Changes map measures a comparison
// (changes_treemap.h).
class TreemapMeasure {
 public:
  virtual ~TreemapMeasure() = default;
  // The node's share of its parent's area (a source's strip for a top node).
  virtual uint64_t Size(const TTreeNodeData& node) = 0;
  // Whether the node is laid out at all; a node left out takes no area.
  virtual bool Kept(const TTreeNodeData& node) = 0;
  virtual TColor LeafColour(const TTreeNodeData& node) = 0;
  // The size text of a node's label: a folder's label strip (folder_label) or a leaf's tile.
  virtual std::u16string LabelSize(const TTreeNodeData& node, bool folder_label) = 0;
};

// One scan source: its top-level node and its disk figures (free space is drawn only for a
// source that has them).
struct TreemapSource {
  TTreeNodeData root;    // root.Record is the source's MFTRoot (its size sets the strip)
  bool has_node = true;  // false: the tree has no node for the source; its strip stays empty
  bool hastotalandfreespace = false;
  uint64_t totalspace = 0;
  uint64_t freespace = 0;
  std::u16string itempath;
};

struct TreemapRequest {
  TreemapTree* tree = nullptr;
  // nullptr: the records' sizes (use_alloc) and the colours below.
  TreemapMeasure* measure = nullptr;
  std::vector<TreemapSource> sources;  // drawn left to right
  // Zoom root: drawn alone over the whole area, never with free space.
  const TTreeNodeData* zoom_root = nullptr;

  int width = 0;
  int height = 0;
  int border = 0;  // 4 on screen, 0 for an image file
  bool show_free_space = false;
  bool use_alloc = true;  // item size = allocated size, else logical size
  bool gray = false;      // grey mode for this drawing

  // Labels (actShowTreemapFilenames) and their metrics at the current DPI.
  bool show_labels = true;
  int text_height = 12;     // iTREEMAPTEXTHEIGHT
  int text_min_width = 80;  // iTREEMAPTEXTMINWIDTH
  SizeFormat size_format;   // size texts in labels
  // The translated free-space caption ("      可用空间:").
  std::u16string free_space_caption = u"      可用空间:";
  // When the selected source-list entry is a drive-type one (kinds 0, 1, 5, 6, 7): the texts
  // of the source list; a folder whose label would be "[" + name + "]"-prefixed by one of
  // them shows that entry's whole text instead. Empty otherwise.
  std::vector<std::u16string> drive_entry_texts;

  // Colours and light.
  TTM_PALLETE palette = DefaultTreemapPalette();
  TTM_FILEEXTENSIONS file_extensions = DefaultTreemapFileExtensions();
  bool color_by_size = true;
  std::vector<std::u16string> ext_sizes_top12;  // ExtSizesTop12 ("*"-padded)
  TreemapShading shading;

  // Return the layout rectangle of every laid-out node (hit testing on screen).
  bool collect_rects = false;

  // Drawing on a worker thread: set *cancel from another thread to stop the pass early (the
  // result is then incomplete), and read *progress for the number of records drawn or
  // skipped so far (a folder drawn counts its own files and folders, a subtree too small to
  // draw counts all of its records).
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<uint64_t>* progress = nullptr;
};

enum class TreemapLabelKind { kFolder, kFile, kFreeSpace };

// A label to draw in the label colour, transparent, no prefix processing. The text is
// head + " " + tail; when it does not fit, words are dropped from the end of head
// (FitLabelText) and tail, the size, always stays. Folder and free-space labels are one
// line in the label rectangle; file labels may wrap over several lines.
struct TreemapLabel {
  TreemapLabelKind kind = TreemapLabelKind::kFile;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::u16string head;
  std::u16string tail;
};

inline constexpr TColor kTreemapLabelColour = RGBColor(221, 221, 221);
inline constexpr TColor kTreemapFrameDark = RGBColor(48, 48, 48);   // left and bottom
inline constexpr TColor kTreemapFrameLight = RGBColor(64, 64, 64);  // right and top

// The layout rectangle of one node; `parent` indexes the same list (-1 for a strip's or
// the zoom's root). Listed in drawing order, parents before children. One per node laid
// out, millions for a large tree: of the node only what finds it again is kept (the
// fields of TTreeNodeData with those names), not its depth and date.
struct TreemapNodeRect {
  PMFT_RECORD Record = nullptr;
  PMFT_RECORD ParentRecord = nullptr;
  TTM_NODERECT rect;
  int32_t parent = -1;
  bool IsFileGroup = false;

  TreemapNodeRect() = default;
  TreemapNodeRect(const TTreeNodeData& node, const TTM_NODERECT& r, int32_t parent_index)
      : Record(node.Record),
        ParentRecord(node.ParentRecord),
        rect(r),
        parent(parent_index),
        IsFileGroup(node.IsFileGroup) {}
};
static_assert(sizeof(TreemapNodeRect) == 40);

struct TreemapResult {
  TreemapBitmap bitmap;
  std::vector<TreemapLabel> labels;         // in drawing order
  std::vector<TctRectangle> FreeSpaceRect;  // one per source with free space shown, else empty
  std::vector<TreemapNodeRect> rects;       // when collect_rects
  std::u16string caption;                   // "[path] [path] ..." of the sources, trimmed
};

// The sources of the folder tree in the order of m: source i is drawn from the top-level
// node whose record is m[i]->MFTRoot, with the disk figures ds[i] (none when ds is shorter).
std::vector<TreemapSource> TreemapSourcesFor(const FolderTreeModel& model,
                                             const std::vector<TNTFS_FILES*>& m,
                                             const std::vector<TDiskSizeInfo>& ds);

// The item size of a record: allocated or logical total.
inline uint64_t TreemapItemSize(const TMFT_RECORD& r, bool use_alloc) {
  return use_alloc ? r.SubFoldersTotSizeAlloc() : r.SubFoldersTotSize();
}

// Draws the treemap. A width or height of 0 or less gives an empty bitmap and nothing else.
// False when the request's cancel flag stopped it.
bool DrawTreemap(const TreemapRequest& request, TreemapResult& result);

// The name of a command-line treemap image: the extension replaced by ".png" unless it is
// already ".png" in any case, added when there is none.
std::string TreemapImagePngName(std::string_view file_name);

}  // namespace quarvel
