/*
 * Maps a change since an earlier scan to its look in the window: a translated word for its kind, a
 * red or green size text shaded to the palette's darkness, and the Changes map tile colour as a
 * QColor.
 */
#include "gui/system/change_look.h"

#include "core/treemap/changes_treemap.h"
#include "gui/system/qt_text.h"
#include "gui/system/theme.h"

namespace quarvel {

QString ChangeKindText(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kNew:
      return Tr("New");
    case ChangeKind::kRemoved:
      return Tr("Removed");
    case ChangeKind::kGrown:
      return Tr("Grown");
    case ChangeKind::kShrunk:
      return Tr("Shrunk");
    case ChangeKind::kSame:
      break;
  }
  // kSame and any value outside the listed kinds give an empty string.
  return {};
}

QColor SizeChangeTextColour(int64_t change, const QPalette& palette) {
  const bool dark = IsDarkPalette(palette);
  // Growth is red and shrinkage green; on a dark palette both shades are lighter so they stay
  // readable.
  if (change > 0) return dark ? QColor(255, 120, 110) : QColor(190, 30, 30);
  if (change < 0) return dark ? QColor(110, 210, 120) : QColor(20, 125, 45);
  return palette.color(QPalette::Text);
}

QColor ChangeTileColour(ChangeKind kind) {
  const TColor c = ChangeKindColour(kind);
  // The core's colour value is split into its red, green and blue bytes.
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace quarvel
