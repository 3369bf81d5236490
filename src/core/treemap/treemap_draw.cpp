/*
 * Draws the treemap into a 24-bit bitmap and gathers its labels, tile rectangles, free-space
 * rectangles and caption. DrawTreemap resets the outputs, fills the background, prepares the
 * palette, shading and measure, then draws either the zoom root or every source through
 * DrawSources. DrawSources cuts the width into one strip per source, each optionally followed by a
 * free-space strip. TreemapPainter walks each subtree depth first with an explicit stack. It lays
 * out kept children with SquarifyChildren, accumulates cushion ridges from parent to child, paints
 * leaves with RenderCushion, and hatches unread folders once a top node is finished. A shared
 * atomic flag cancels the walk between nodes, and an atomic counter receives progress.
 */
#include "core/treemap/treemap_draw.h"

#include <algorithm>
#include <cmath>

#include "core/model/ntfs_files.h"
#include "core/platform/fs_names.h"
#include "core/platform/text.h"
#include "core/treemap/hatch.h"
#include "core/treemap/squarify.h"

namespace quarvel {
namespace {

// A NaN fails the first test and maps to -1000000000; values beyond ±1e9 are clamped, so the cast
// to int stays defined.
int Trunc(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

std::u16string SizeText(uint64_t bytes, const SizeFormat& format) {
  return FileNameToUtf16(FormatSize(bytes, format));
}

std::u16string Parenthesised(std::u16string text) {
  text.insert(text.begin(), u'(');
  text.push_back(u')');
  return text;
}

// GDI-style lines: each line stops one pixel before its end point.
void HorizontalLine(TreemapBitmap& bitmap, int y, int x_from, int x_to, TColor colour) {
  // Rows outside the bitmap are skipped and columns are clamped; both end points are inclusive
  // here.
  if (y < 0 || y >= bitmap.Height()) return;
  x_from = std::max(x_from, 0);
  x_to = std::min(x_to, bitmap.Width() - 1);
  for (int x = x_from; x <= x_to; ++x) bitmap.SetPixel(x, y, colour);
}

void VerticalLine(TreemapBitmap& bitmap, int x, int y_from, int y_to, TColor colour) {
  if (x < 0 || x >= bitmap.Width()) return;
  y_from = std::max(y_from, 0);
  y_to = std::min(y_to, bitmap.Height() - 1);
  for (int y = y_from; y <= y_to; ++y) bitmap.SetPixel(x, y, colour);
}

// The folder frame: dark from (X,Y) down to (X,Y2) and on to (X2,Y2), then light up to
// (X2,Y) and back to (X,Y), each segment without its end point.
void DrawFolderFrame(TreemapBitmap& bitmap, int x, int y, int x2, int y2) {
  // Worked for (10,20)-(50,40): dark at x 10, rows 20..39; dark at y 40, columns 10..49; light at
  // x 50, rows 21..40; light at y 20, columns 11..50. Each corner pixel is set exactly once.
  VerticalLine(bitmap, x, y, y2 - 1, kTreemapFrameDark);
  HorizontalLine(bitmap, y2, x, x2 - 1, kTreemapFrameDark);
  VerticalLine(bitmap, x2, y + 1, y2, kTreemapFrameLight);
  HorizontalLine(bitmap, y, x + 1, x2, kTreemapFrameLight);
}

// Every code unit up to a space, control characters included, is removed from both ends; an
// all-blank string becomes empty.
std::u16string TrimBlanks(std::u16string s) {
  size_t begin = 0;
  while (begin < s.size() && s[begin] <= u' ') ++begin;
  size_t end = s.size();
  while (end > begin && s[end - 1] <= u' ') --end;
  return s.substr(begin, end - begin);
}

// The normal map's measure: allocated or logical totals, files coloured by extension.
class RecordSizeMeasure : public TreemapMeasure {
 public:
  // In size mode the fixed map is never consulted, so it is left empty instead of being built from
  // the groups.
  RecordSizeMeasure(const TreemapRequest& request, const TTM_PALLETE& palette)
      : use_alloc_(request.use_alloc),
        size_format_(request.size_format),
        colorizer_(
            palette, request.color_by_size, request.ext_sizes_top12,
            request.color_by_size ? ExtColorMap{} : BuildFixedExtColors(request.file_extensions)) {}

  uint64_t Size(const TTreeNodeData& node) override {
    return TreemapItemSize(*node.Record, use_alloc_);
  }

  // Besides zero-size and removed items, the allocated-size mode also drops records that carry
  // DoNotCountFlag.
  bool Kept(const TTreeNodeData& node) override {
    const TMFT_RECORD& r = *node.Record;
    // A removed item keeps its own totals (the tree shows it struck out) but has left its
    // folders' totals: its share of the area is gone.
    if (r.Deleted || TreemapItemSize(r, use_alloc_) == 0) return false;
    return !(use_alloc_ && r.DoNotCountFlag);
  }

  // The colorizer caches the last extension, so consecutive files with the same extension skip its
  // lookup.
  TColor LeafColour(const TTreeNodeData& node) override {
    return colorizer_.GetFileColor(node.Record->Name());
  }

  // Folders, and any folder label, show the tree total; a file label shows the record's own
  // AllocSize or FileSize directly.
  std::u16string LabelSize(const TTreeNodeData& node, bool folder_label) override {
    const TMFT_RECORD& r = *node.Record;
    uint64_t size;
    if (folder_label || r.IsDirectory()) {
      size = TreemapItemSize(r, use_alloc_);
    } else {
      size = use_alloc_ ? r.AllocSize : r.FileSize;
    }
    return SizeText(size, size_format_);
  }

 private:
  bool use_alloc_;
  SizeFormat size_format_;
  FileColorizer colorizer_;
};

// children_, kept_, sizes_ and layout_ are scratch buffers reused for every node, so their
// contents are valid only within one DrawNode call.
class TreemapPainter {
 public:
  TreemapPainter(const TreemapRequest& request, TreemapResult& result, TreemapMeasure& measure,
                 const TreemapShading& shading)
      : request_(request), result_(result), measure_(measure), shading_(shading) {}

  // Draws a top node (a source's root or the zoom root) and its subtree into r.
  void DrawTop(const TTreeNodeData& root, const TctRectangle& r) {
    int32_t index = -1;
    if (request_.collect_rects) {
      index = static_cast<int32_t>(result_.rects.size());
      // The top node's entry has parent index -1; its rectangle is stored as origin plus width and
      // height.
      result_.rects.push_back({root, {r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1}, -1});
    }
    // A top node starts with ridge height tm_H and adds no ridge itself; its children receive tm_H
    // * tm_F.
    stack_.push_back({root, r, tm_H, TTM_SURFACE{}, index, true});
    while (!stack_.empty()) {
      // The stack is emptied so that a later DrawTop starts clean.
      if (Cancelled()) {
        stack_.clear();
        return;
      }
      // The entry is copied before the pop, because DrawNode pushes onto stack_, which may
      // reallocate and invalidate a reference.
      Pending p = stack_.back();
      stack_.pop_back();
      DrawNode(p);
    }
    // Over the finished tiles, so a folder's hatching covers everything drawn inside it.
    for (const TctRectangle& unread : not_read_) {
      HatchRect(result_.bitmap, unread, kTreemapHatchColour);
    }
    not_read_.clear();
  }

  bool Cancelled() const {
    // The flag is only polled, so a relaxed load is enough.
    return request_.cancel != nullptr && request_.cancel->load(std::memory_order_relaxed);
  }

  void DrawFreeSpace(const TctRectangle& r, TColor colour) {
    TTM_SURFACE s;
    // Each direction receives the same ridge twice, which doubles its linear and quadratic terms
    // compared with one nesting ridge.
    const float h = tm_H * tm_F;
    for (int twice = 0; twice < 2; ++twice) {
      AddRidge(r.x1, r.x2, h, s.LinX, s.QuadX);
      AddRidge(r.y1, r.y2, h, s.LinY, s.QuadY);
    }
    RenderCushion(result_.bitmap, r, s, colour, shading_);
  }

 private:
  struct Pending {
    TTreeNodeData node;
    TctRectangle r;
    float h;
    TTM_SURFACE surface;
    // rect_index lets each child entry in result_.rects name its parent.
    int32_t rect_index;  // this node's entry in result_.rects, -1 when not collected
    bool top;
  };

  void CountProgress(uint64_t records) {
    if (request_.progress != nullptr) {
      // Only a running total is kept, so the relaxed add imposes no ordering.
      request_.progress->fetch_add(records, std::memory_order_relaxed);
    }
  }

  void DrawNode(const Pending& p) {
    const TctRectangle& r = p.r;
    const TMFT_RECORD& record = *p.node.Record;
    // A tile under one pixel either way is not visited further. It counts its whole subtree's
    // files and folders at once, since its descendants will never count themselves.
    if (!(r.x2 - r.x1 >= 1.0f) || !(r.y2 - r.y1 >= 1.0f)) {  // NaN-safe "too small"
      if (!p.node.IsFileGroup)
        CountProgress(record.SubFoldersNumFiles() + record.SubFoldersNumDirs());
      return;
    }
    // A drawn folder counts only its direct files and folders; each descendant that is drawn adds
    // its own. File-group entries add nothing.
    if (!p.node.IsFileGroup)
      CountProgress(record.ThisFolderNumFiles() + record.ThisFolderNumDirs());
    if (!p.node.IsFileGroup && record.NotRead()) not_read_.push_back(r);
    TTM_SURFACE surface = p.surface;
    // Top nodes skip the ridge; every other node adds one over its own rectangle to the surface
    // inherited from its parent.
    if (!p.top) {
      AddRidge(r.x1, r.x2, p.h, surface.LinX, surface.QuadX);
      AddRidge(r.y1, r.y2, p.h, surface.LinY, surface.QuadY);
    }
    request_.tree->CollectChildren(p.node, children_);
    // A node with no children is painted as a cushion. A folder whose children are all rejected by
    // Kept paints none, leaving only its label and frame over the background.
    if (children_.empty()) {
      DrawLeaf(p.node, r, surface);
      return;
    }
    kept_.clear();
    sizes_.clear();
    // Null records and those rejected by Kept are left out; sizes_ stays parallel to kept_.
    for (const TTreeNodeData& child : children_) {
      if (child.Record == nullptr || !measure_.Kept(child)) continue;
      kept_.push_back(child);
      sizes_.push_back(measure_.Size(child));
    }
    TTM_NODERECT area{r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
    const int th = request_.text_height;
    // A label needs a height above text_height and a width of at least text_min_width. With th =
    // 16, the area (0,0,100,80) becomes (2,17,96,62): the label band on top, plus a 2-pixel inset
    // left and right and 1 pixel at the bottom.
    if (request_.show_labels && !p.node.IsFileGroup && area.h > static_cast<float>(th) &&
        area.w >= static_cast<float>(request_.text_min_width)) {
      AddFolderLabel(p.node, area);
      area.y += static_cast<float>(th + 1);
      area.h -= static_cast<float>(th + 2);
      area.x += 2;
      area.w -= 4;
    }
    // SquarifyChildren needs exactly one output entry per size.
    layout_.resize(kept_.size());
    SquarifyChildren(sizes_, area, layout_);

    // The ridge height shrinks by tm_F at each level: 0.18 for the children of a top node, then
    // about 0.164 and 0.149.
    const float child_h = p.h * tm_F;
    const size_t first_pending = stack_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
      const TTM_NODERECT& a = layout_[i];
      int32_t index = -1;
      if (request_.collect_rects) {
        index = static_cast<int32_t>(result_.rects.size());
        // The collected rectangle is the unrounded layout; only the drawn tile is rounded to whole
        // pixels.
        result_.rects.push_back({kept_[i], a, p.rect_index});
      }
      // std::nearbyint rounds in the current rounding mode, so adjacent tiles share their edges
      // exactly.
      const TctRectangle child_r{std::nearbyint(a.x), std::nearbyint(a.x + a.w),
                                 std::nearbyint(a.y), std::nearbyint(a.y + a.h)};
      stack_.push_back({kept_[i], child_r, child_h, surface, index, false});
    }
    // The stack pops the last entry first; children are drawn in the tree's order.
    std::reverse(stack_.begin() + static_cast<ptrdiff_t>(first_pending), stack_.end());
  }

  void DrawLeaf(const TTreeNodeData& node, const TctRectangle& r, const TTM_SURFACE& surface) {
    RenderCushion(result_.bitmap, r, surface, measure_.LeafColour(node), shading_);
    if (!request_.show_labels) return;
    // Unlike a folder label, a file label needs a width strictly above text_min_width.
    if (!(r.y2 - r.y1 > static_cast<float>(request_.text_height)) ||
        !(r.x2 - r.x1 > static_cast<float>(request_.text_min_width))) {
      return;
    }
    // The label box is inset 4 pixels on the left and 2 on the right of the tile.
    result_.labels.push_back({TreemapLabelKind::kFile, Trunc(r.x1) + 4, Trunc(r.y1),
                              Trunc(r.x2 - 2), Trunc(r.y2), node.Record->Name().ToU16(),
                              Parenthesised(measure_.LabelSize(node, false))});
  }

  void AddFolderLabel(const TTreeNodeData& node, const TTM_NODERECT& a) {
    const TMFT_RECORD& record = *node.Record;
    std::u16string head = record.Name().ToU16();
    // The name followed by the path separator of its source (a backslash below C: or a UNC
    // share, "/" below a Linux folder), once.
    const char16_t separator = PathSeparatorForRoot(TopOf(&record)->Name());
    // The separator is added only when the name does not already end with it, so a name that ends
    // in one is not doubled.
    if (head.empty() || head.back() != separator) head.push_back(separator);
    if (!request_.drive_entry_texts.empty()) {
      std::u16string prefix = u"[";
      record.Name().AppendTo(prefix);
      prefix.push_back(u']');
      // The first drive entry text that starts with "[name]" replaces the whole head.
      for (const std::u16string& entry : request_.drive_entry_texts) {
        if (entry.starts_with(prefix)) {
          head = entry;
          break;
        }
      }
    }
    const int th = request_.text_height;
    result_.labels.push_back({TreemapLabelKind::kFolder, Trunc(a.x) + 4, Trunc(a.y),
                              Trunc(a.x + a.w - 2), Trunc(a.y + static_cast<float>(th)),
                              std::move(head), Parenthesised(measure_.LabelSize(node, true))});
    // The frame surrounds the full area given in, before the caller shrinks it below the label.
    DrawFolderFrame(result_.bitmap, Trunc(a.x), Trunc(a.y), Trunc(a.x + a.w), Trunc(a.y + a.h));
  }

  // The request, result and measure are held by reference and must outlive the painter; the
  // shading is a copy.
  const TreemapRequest& request_;
  TreemapResult& result_;
  TreemapMeasure& measure_;
  TreemapShading shading_;
  std::vector<Pending> stack_;
  std::vector<TTreeNodeData> children_;
  std::vector<TTreeNodeData> kept_;
  std::vector<uint64_t> sizes_;
  std::vector<TTM_NODERECT> layout_;
  std::vector<TctRectangle> not_read_;  // tiles of folders the scan did not read, to hatch
};

// The sources as vertical strips, left to right, each followed by its free-space strip when
// shown; strips are one pixel apart.
void DrawSources(const TreemapRequest& request, TreemapResult& result, TreemapPainter& painter,
                 TreemapMeasure& measure, const TctRectangle& root, TColor free_colour) {
  // A source with a free-space strip weighs in with its whole disk size; any other weighs its
  // root's measured size, or nothing when it has no root.
  uint64_t sum = 0;
  for (const TreemapSource& source : request.sources) {
    if (request.show_free_space && source.hastotalandfreespace) {
      sum += source.totalspace;
    } else if (source.root.Record != nullptr) {
      sum += measure.Size(source.root);
    }
  }
  const double total = static_cast<double>(sum);
  const double w = root.x2 - root.x1;
  // Trunc(W * v / T); 0 when the total is 0 (nothing to share out).
  const auto share = [&](uint64_t v) {
    // Worked: with a width of 1000, a total of 4000 and v = 1500, the strip is trunc(375) = 375
    // pixels wide.
    return total == 0 ? 0.0f : static_cast<float>(std::trunc(w * static_cast<double>(v) / total));
  };
  // There is one entry per source; sources without a free-space strip keep an all-zero rectangle.
  if (request.show_free_space) result.FreeSpaceRect.assign(request.sources.size(), TctRectangle{});

  float c = root.x1;
  for (size_t i = 0; i < request.sources.size(); ++i) {
    const TreemapSource& source = request.sources[i];
    const bool free_strip = request.show_free_space && source.hastotalandfreespace;
    uint64_t v = 0;
    if (free_strip) {
      // Used space is total minus free, with free capped at total so the subtraction cannot wrap:
      // free 30 and total 20 gives 0.
      v = source.totalspace - std::min(source.freespace, source.totalspace);
    } else if (source.root.Record != nullptr) {
      v = measure.Size(source.root);
    }
    const TctRectangle strip{c, c + share(v), root.y1, root.y2};
    if (free_strip) {
      // The free-space strip starts one pixel after the used strip. For a strip spanning 4..379
      // and a free share of 125, it spans 380..505, limited to the last bitmap column.
      TctRectangle fr{strip.x2 + 1, 0, root.y1, root.y2};
      fr.x2 =
          std::min(fr.x1 + share(source.freespace), static_cast<float>(result.bitmap.Width() - 1));
      result.FreeSpaceRect[i] = fr;
      painter.DrawFreeSpace(fr, free_colour);
      const int th = request.text_height;
      if (request.show_labels && Trunc(fr.y2 - fr.y1) > th &&
          Trunc(fr.x2 - fr.x1) >= request.text_min_width) {
        std::u16string head = request.free_space_caption;
        head.append(u" [");
        head.append(source.itempath);
        head.push_back(u']');
        result.labels.push_back({TreemapLabelKind::kFreeSpace, Trunc(fr.x1) + 4, Trunc(fr.y1),
                                 Trunc(fr.x1) + Trunc(fr.x2 - fr.x1) - 2, Trunc(fr.y1) + th,
                                 std::move(head), SizeText(source.freespace, request.size_format)});
      }
      // The next source starts one pixel after whichever strip came last.
      c = fr.x2 + 1;
    } else {
      c = strip.x2 + 1;
    }
    if (painter.Cancelled()) return;
    // A source without a matching top-level node still takes its share of the width but draws
    // nothing into it.
    if (source.has_node && source.root.Record != nullptr) painter.DrawTop(source.root, strip);
  }
}

}  // namespace

// The rectangle is half-open and clipped to the bitmap; each pixel takes 3 bytes in blue, green,
// red order.
void TreemapBitmap::FillRect(int x1, int y1, int x2, int y2, TColor c) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  if (x1 >= x2 || y1 >= y2) return;
  const uint8_t b = static_cast<uint8_t>(GetBValue(c));
  const uint8_t g = static_cast<uint8_t>(GetGValue(c));
  const uint8_t r = static_cast<uint8_t>(GetRValue(c));
  for (int y = y1; y < y2; ++y) {
    uint8_t* p = ScanLine(y) + static_cast<size_t>(x1) * 3;
    for (int x = x1; x < x2; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
}

bool DrawTreemap(const TreemapRequest& request, TreemapResult& result) {
  result.labels.clear();
  result.FreeSpaceRect.clear();
  result.rects.clear();
  result.caption.clear();
  // With no area or no tree, the result is an empty bitmap and true, because nothing was
  // cancelled.
  if (request.width <= 0 || request.height <= 0 || request.tree == nullptr) {
    result.bitmap.Resize(0, 0);
    return true;
  }
  result.bitmap.Resize(request.width, request.height);  // all black
  const int b = request.border;
  // The background comes from the configured palette, also in grey mode.
  result.bitmap.FillRect(b, b, request.width - b, request.height - b,
                         ScaleLightness(request.palette[12], 0.8));
  const TctRectangle root{static_cast<float>(b), static_cast<float>(request.width - b),
                          static_cast<float>(b), static_cast<float>(request.height - b)};

  TTM_PALLETE palette = request.palette;
  TreemapShading shading = request.shading;
  // The background above was already filled, so grey mode changes only the tiles and the free
  // space.
  if (request.gray) {
    palette.fill(kGrayModeColor);
    ApplyGrayShading(shading);
  }
  RecordSizeMeasure record_sizes(request, palette);
  // A measure supplied by the caller replaces the record measure, which is built either way.
  TreemapMeasure& measure = request.measure != nullptr ? *request.measure : record_sizes;
  TreemapPainter painter(request, result, measure, shading);

  // A zoomed map has no caption and no free-space strips; the zoom root fills the whole inner
  // area.
  if (request.zoom_root != nullptr) {
    if (request.zoom_root->Record != nullptr) painter.DrawTop(*request.zoom_root, root);
    return !painter.Cancelled();
  }
  std::u16string caption;
  // Each source adds "[path] ", or "[] " when it has no root; the trailing blank is then trimmed,
  // giving for example "[A] [B]".
  for (const TreemapSource& source : request.sources) {
    caption.push_back(u'[');
    if (source.root.Record != nullptr) caption.append(GetRecordPath(source.root.Record));
    caption.append(u"] ");
  }
  result.caption = TrimBlanks(std::move(caption));
  // The free-space colour is entry 12 at double lightness. In grey mode, (224,224,224) has
  // lightness 211, which becomes 422 and clamps to RGB(255,255,255).
  DrawSources(request, result, painter, measure, root, ScaleLightness(palette[12], 2));
  return !painter.Cancelled();
}

std::vector<TreemapSource> TreemapSourcesFor(const FolderTreeModel& model,
                                             const std::vector<TNTFS_FILES*>& m,
                                             const std::vector<TDiskSizeInfo>& ds) {
  std::vector<TreemapSource> sources;
  for (size_t i = 0; i < m.size(); ++i) {
    TreemapSource source;
    // Sources follow m index by index; a null entry gives a source with no root.
    const PMFT_RECORD root = m[i] != nullptr ? m[i]->MFTRoot : nullptr;
    source.root.Record = root;
    source.has_node = false;
    for (size_t row = 0; root != nullptr && row < model.TopLevelCount(); ++row) {
      const TTreeNodeData& data = model.Data(model.TopLevel(row));
      // When a top-level row of the model holds this root, its node data replaces the bare record
      // and marks the source drawable.
      if (data.Record == root) {
        source.root = data;
        source.has_node = true;
        break;
      }
    }
    // Disk figures are matched by the same index; a source beyond the end of ds keeps the default
    // values.
    if (i < ds.size()) {
      source.hastotalandfreespace = ds[i].hastotalandfreespace;
      source.totalspace = ds[i].totalspace;
      source.freespace = ds[i].freespace;
      source.itempath = FileNameToUtf16(ds[i].itempath);
    }
    sources.push_back(std::move(source));
  }
  return sources;
}

std::string TreemapImagePngName(std::string_view file_name) {
  // Only '/' counts as a separator. A dot inside a folder name, as in "a.b/c", is not an
  // extension, so the result there is "a.b/c.png".
  const size_t slash = file_name.find_last_of('/');
  const size_t dot = file_name.rfind('.');
  const bool has_ext =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  // "x.PNG" is returned unchanged, "x.jpg" becomes "x.png" and "shot" becomes "shot.png".
  if (has_ext && EqualsIgnoringAsciiCase(file_name.substr(dot), ".png")) {
    return std::string(file_name);
  }
  return std::string(has_ext ? file_name.substr(0, dot) : file_name) + ".png";
}

}  // namespace quarvel
