// The bar at the top of the main window announcing a newer version: a text, "View update"
// opening the page the server named in the desktop's browser, and "Dismiss". It is hidden
// at rest and stays until dismissed; its background is a gradient taken from the palette,
// so it reads well in the light and the dark theme alike.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QString>
#include <QUrl>
#include <utility>

class QLabel;
class QPushButton;

namespace quarvel {

class UpdateBar : public QFrame {
  Q_OBJECT

 public:
  explicit UpdateBar(QWidget* parent = nullptr);

  // Shows the bar announcing this version and page.
  void ShowUpdate(const QString& version, const QUrl& info_url);
  // Sets the texts again in the current language.
  void Retranslate();

  // The gradient's two ends for a palette: a tint of the highlight colour fading into the
  // window colour, both close enough to the window colour to keep its text readable.
  static std::pair<QColor, QColor> GradientColors(const QPalette& palette);

  QLabel* lblUpdateAvailable;
  QPushButton* btnViewUpdate;
  QPushButton* btnDismiss;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void btnViewUpdateClick();

  QString version_;
  QUrl info_url_;
};

}  // namespace quarvel
