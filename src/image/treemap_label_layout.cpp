/*
 * Chooses how a treemap label fills its rectangle: a file label first tries word-wrapped text, and
 * any other label, or a file label whose wrapped text does not fit, becomes one line cut by
 * FitLabelText.
 */
#include "image/treemap_label_layout.h"

#include <QRectF>

#include "core/treemap/label_fit.h"

namespace quarvel {
namespace {

QString ToQString(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

LaidOutLabel LayOutTreemapLabel(const TreemapLabel& label, const QFontMetricsF& metrics) {
  const QRectF rect(label.left, label.top, label.right - label.left, label.bottom - label.top);
  // "(260.0 KB)" stays on one line: number and unit are joined by a no-break space.
  std::u16string tail = label.tail;
  for (char16_t& c : tail) {
    if (c == u' ') c = u'\u00A0';
  }
  if (label.kind == TreemapLabelKind::kFile) {
    const QString text = ToQString(label.head) + u' ' + ToQString(tail);
    const QRectF needed = metrics.boundingRect(rect, Qt::TextWordWrap, text);
    // Wrapping is kept only when the wrapped text needs no more height and no more width than the
    // rectangle; otherwise a file label falls through to one line.
    if (needed.height() <= rect.height() && needed.width() <= rect.width()) return {text, true};
  }
  const auto measure = [&](std::u16string_view text) {
    return metrics.horizontalAdvance(ToQString(text));
  };
  return {ToQString(FitLabelText(label.head, tail, rect.width(), measure)), false};
}

}  // namespace quarvel
