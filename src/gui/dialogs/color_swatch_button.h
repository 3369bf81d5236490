// A button that shows a colour: the whole face filled with it, framed, with a short caption
// (the palette entry's number) in black or white, whichever reads better on it. Painted with
// QPainter at the screen's resolution, so it stays sharp at any device pixel ratio.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace quarvel {

class ColorSwatchButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ColorSwatchButton(const QString& caption, QWidget* parent = nullptr);

  QColor Color() const { return color_; }
  // Sets the colour and repaints; the accessible description names it as #rrggbb.
  void SetColor(const QColor& color);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_ = Qt::black;
};

}  // namespace quarvel
