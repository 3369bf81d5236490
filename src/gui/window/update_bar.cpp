/*
 * Builds the update bar: a word-wrapped plain-text label and two buttons in one row, hidden until
 * ShowUpdate stores the version and page address, refreshes the texts and shows it. Retranslate
 * builds every text from the stored version and address, so it works before and after ShowUpdate.
 * "View update" opens the stored address with the desktop's handler, and "Dismiss" only hides the
 * bar.
 */
#include "gui/window/update_bar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Per-channel linear mix: a share of 0 gives a and 1 gives b. For example, red 0.2 and 0.6 at
// share 0.25 give 0.2 + 0.4 × 0.25 = 0.3. Alpha is not carried over, so the result is opaque.
QColor Mixed(const QColor& a, const QColor& b, double share_of_b) {
  auto mix = [&](double x, double y) { return x + (y - x) * share_of_b; };
  return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                          static_cast<float>(mix(a.greenF(), b.greenF())),
                          static_cast<float>(mix(a.blueF(), b.blueF())));
}

}  // namespace

UpdateBar::UpdateBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("panUpdateAvailable"));
  setFrameShape(QFrame::NoFrame);
  lblUpdateAvailable = new QLabel(this);
  lblUpdateAvailable->setObjectName(QStringLiteral("lblUpdateAvailable"));
  lblUpdateAvailable->setWordWrap(true);
  // Plain text, so the version string is shown literally and never read as markup.
  lblUpdateAvailable->setTextFormat(Qt::PlainText);
  btnViewUpdate = new QPushButton(this);
  btnViewUpdate->setObjectName(QStringLiteral("btnViewUpdate"));
  btnDismiss = new QPushButton(this);
  btnDismiss->setObjectName(QStringLiteral("btnDismiss"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->addWidget(lblUpdateAvailable, 1);
  layout->addWidget(btnViewUpdate);
  layout->addWidget(btnDismiss);

  connect(btnViewUpdate, &QPushButton::clicked, this, &UpdateBar::btnViewUpdateClick);
  connect(btnDismiss, &QPushButton::clicked, this, &QWidget::hide);
  Retranslate();
  hide();
}

void UpdateBar::ShowUpdate(const QString& version, const QUrl& info_url) {
  version_ = version;
  info_url_ = info_url;
  Retranslate();
  show();
}

void UpdateBar::Retranslate() {
  setAccessibleName(Tr("有可用的更新"));
  lblUpdateAvailable->setText(Tr("有可用的更新") + QStringLiteral(" (v") + version_ +
                              QStringLiteral("). ") + Tr("点击 \"查看更新\" 按钮了解更多信息."));
  btnViewUpdate->setText(Tr("查看更新"));
  btnViewUpdate->setAccessibleName(btnViewUpdate->text());
  // The tooltip and accessible description show the address the button will open.
  btnViewUpdate->setToolTip(info_url_.toString());
  btnViewUpdate->setAccessibleDescription(info_url_.toString());
  btnDismiss->setText(Tr("驳回"));
  btnDismiss->setAccessibleName(btnDismiss->text());
}

std::pair<QColor, QColor> UpdateBar::GradientColors(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  // With this share, the left end is 25% of the way towards the highlight colour and the right end
  // is the plain window colour.
  return {Mixed(window, palette.color(QPalette::Highlight), 0.25), window};
}

void UpdateBar::paintEvent(QPaintEvent* event) {
  const auto [from, to] = GradientColors(palette());
  // The gradient runs horizontally along the top edge, so each column has a single colour.
  QLinearGradient gradient(rect().topLeft(), rect().topRight());
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  QPainter painter(this);
  painter.fillRect(rect(), gradient);
  painter.setPen(palette().color(QPalette::Mid));
  // A line in the palette's Mid colour separates the bar from the content below it.
  painter.drawLine(rect().bottomLeft(), rect().bottomRight());
  QFrame::paintEvent(event);
}

void UpdateBar::btnViewUpdateClick() {
  QDesktopServices::openUrl(info_url_);
}

}  // namespace quarvel
