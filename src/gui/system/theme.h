// Light and dark palettes. "uitheme" 0 follows the desktop, 1 is light, 2 dark. The window
// draws its own colours (size bars, highlights) from IsDarkPalette, so they stay readable
// whichever palette is in use.
#pragma once

#include <QColor>
#include <QPalette>

namespace quarvel {

// Whether the classic style is in use (the last SetupQuarvelTheme's choice; off at first).
bool ClassicThemeInUse();

// Applies the style and the palette for a stored "uitheme" value (values other than 1 and 2
// follow the desktop) and returns whether it is dark. The classic theme is Qt's "Windows"
// style, the plain one Fusion; a caller that changes only the palette keeps the style in use.
// Either palette gives alternate rows a shade off the base colour (RGB 240 on white).
bool SetupQuarvelTheme(int uitheme, bool classic = ClassicThemeInUse());

// Dark when the window background is darker than mid grey.
bool IsDarkPalette(const QPalette& palette);

// A colour with its HLS lightness multiplied by factor (clamped), as the row colours use.
QColor ScaleLightness(const QColor& color, double factor);

}  // namespace quarvel
