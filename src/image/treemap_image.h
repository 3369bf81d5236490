// Treemap images: the core's drawing pass plus the label texts drawn with the Qt GUI module,
// written as PNG. No Qt type appears in this header, so the headless run can call it
// without knowing Qt.
//
// Text needs a QGuiApplication. When the process has none, the first call creates one for
// the rest of the process, on the "offscreen" platform unless QT_QPA_PLATFORM says
// otherwise, so no display is needed. Call from the main thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/treemap/treemap_draw.h"
#include "core/treemap/treemap_image_request.h"

namespace quarvel {

// Draws the treemap without border and writes it as an 8-bit RGB PNG. The file's folder is
// created first when missing (a failure there only shows as a failure to write). False with
// an error text (path and reason) when the size is not positive, there is no tree, or the
// file cannot be written (WriteTreemapPng).
bool RenderTreemapPng(const TreemapImageRequest& request, std::string& error);

// Draws the label list onto the bitmap in the label colour with the given font (family
// empty: the default font). Creates the QGuiApplication when needed; false with an error
// text when that is impossible.
bool DrawTreemapLabels(TreemapBitmap& bitmap, const std::vector<TreemapLabel>& labels,
                       const std::string& font_family, int font_pixel_size, std::string& error);

// Writes the bitmap as an 8-bit RGB PNG through an OutputFile: refused over a scan input or
// a file that is not regular, a failed write leaves no partial file behind, and the error
// text carries the system's reason. Setting *cancel (from any thread) stops the write with
// no file left behind and an empty error text.
bool WriteTreemapPng(const TreemapBitmap& bitmap, const std::string& path, std::string& error,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace quarvel
