// How the window shows a change since an earlier scan: the word for its kind, the colour of a
// size change's text in the lists (growth and shrinkage) and the tile colours of the Changes
// map as Qt colours.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>

#include "core/model/scan_comparison.h"

namespace quarvel {

// "New", "Removed", "Grown", "Shrunk" in the current language; empty for an unchanged item.
QString ChangeKindText(ChangeKind kind);

// The text colour of a size change: a red for growth, a green for shrinkage (space won back),
// the palette's text colour for none; light enough on a dark base, dark enough on a light one.
QColor SizeChangeTextColour(int64_t change, const QPalette& palette);

// The tile colour of a kind on the Changes map.
QColor ChangeTileColour(ChangeKind kind);

}  // namespace quarvel
