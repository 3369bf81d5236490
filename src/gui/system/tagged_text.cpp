/*
 * Paints tagged text run by run on one line: each run's tags are added to the painter's starting
 * font and pen, the run is drawn at the running x, and x advances by its measured width.
 */
#include "gui/system/tagged_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "core/views/highlight.h"
#include "gui/system/qt_text.h"

namespace quarvel {

int DrawTaggedText(QPainter* painter, const QString& text, const QRect& rect, int flags, QChar open,
                   QChar close) {
  painter->save();
  painter->setClipRect(rect, Qt::IntersectClip);
  const QFont base_font = painter->font();
  const QColor base_colour = painter->pen().color();
  int x = rect.left();
  for (const TaggedRun& run : ParseTaggedText(ToU16(text), open.unicode(), close.unicode())) {
    if (x > rect.right()) break;
    QFont font = base_font;
    // Tags only add styles, so a bold base font stays bold even in a run without a bold tag.
    font.setBold(run.bold || base_font.bold());
    font.setItalic(run.italic || base_font.italic());
    font.setUnderline(run.underline || base_font.underline());
    if (!run.font_name.empty()) font.setFamily(ToQString(run.font_name));
    if (run.point_size > 0) font.setPointSize(run.point_size);
    painter->setFont(font);
    painter->setPen(run.colour ? QColor::fromRgb(static_cast<QRgb>(*run.colour)) : base_colour);
    const QString piece = ToQString(run.text);
    const int width = QFontMetrics(font).horizontalAdvance(piece);
    // Each run may use the room up to the right edge; the clip keeps overflow inside rect, and the
    // caller's horizontal alignment is replaced with left.
    const QRect area(x, rect.top(), rect.right() - x + 1, rect.height());
    painter->drawText(area, (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft, piece);
    x += width;
  }
  painter->restore();
  // The result can exceed rect's width when the last run overflows it.
  return x - rect.left();
}

}  // namespace quarvel
