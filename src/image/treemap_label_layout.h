// How a treemap label fills its rectangle with the drawing font.
#pragma once

#include <QFontMetricsF>
#include <QString>

#include "core/treemap/treemap_draw.h"

namespace quarvel {

struct LaidOutLabel {
  QString text;
  bool wrapped = false;  // drawn with word wrap over several lines, else on one line
};

// A file label wraps over several lines when its rectangle is tall and wide enough for the
// wrapped text; every other label, and a file label that does not fit wrapped, is one line
// with the name cut in its middle (FitLabelText). The size is never split: the blanks
// inside it do not break lines.
LaidOutLabel LayOutTreemapLabel(const TreemapLabel& label, const QFontMetricsF& metrics);

}  // namespace quarvel
