/*
 * Paints a clickable colour swatch itself. SetColor stores the colour, updates the accessible
 * description and schedules a repaint, and paintEvent then draws the framed fill, a caption in a
 * contrasting colour and the focus frame.
 */
#include "gui/dialogs/color_swatch_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace quarvel {

ColorSwatchButton::ColorSwatchButton(const QString& caption, QWidget* parent)
    : QAbstractButton(parent) {
  setText(caption);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Runs SetColor on the default black so the accessible description is set before any caller
  // picks a colour.
  SetColor(color_);
}

void ColorSwatchButton::SetColor(const QColor& color) {
  color_ = color;
  setAccessibleDescription(color.name());
  update();
}

QSize ColorSwatchButton::sizeHint() const {
  const int h = fontMetrics().height();
  // With a font height of 16 this asks for 64 by 26 pixels.
  return {h * 4, h + 10};
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF face = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  painter.setPen(QPen(palette().color(isDown() ? QPalette::Highlight : QPalette::Mid), 1));
  painter.setBrush(color_);
  painter.drawRoundedRect(face, 3, 3);
  // Black or white text, whichever contrasts more with the fill.
  const double luma = 0.299 * color_.redF() + 0.587 * color_.greenF() + 0.114 * color_.blueF();
  // Pure yellow gives a luma of 0.886 and black text, while pure red gives 0.299 and white text.
  painter.setPen(luma > 0.5 ? Qt::black : Qt::white);
  painter.drawText(face, Qt::AlignCenter, text());
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

}  // namespace quarvel
