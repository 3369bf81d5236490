// Painting of tagged text (see core/views/highlight.h): run by run, each in the style its
// tags set, on one line from the left of a rectangle.
#pragma once

#include <QChar>
#include <QRect>
#include <QString>

class QPainter;

namespace quarvel {

// Draws text into rect with the flags of QPainter::drawText (the file list passes
// Qt::AlignVCenter | Qt::TextSingleLine). Each run is measured in its font, drawn from the
// current x position to the right edge of rect, and x advances by its width; a run that
// starts beyond the right edge is not drawn. "color" without a value restores the painter's
// pen colour of the start; the painter's font and pen are restored afterwards. Returns the
// width drawn.
int DrawTaggedText(QPainter* painter, const QString& text, const QRect& rect, int flags,
                   QChar open = QLatin1Char('<'), QChar close = QLatin1Char('>'));

}  // namespace quarvel
