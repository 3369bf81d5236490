#include "gui/system/theme.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace quarvel {

namespace {

QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
  const QColor disabled(128, 128, 128), highlight(42, 130, 218);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, highlight.lighter(130));
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, window.lighter(150));
  p.setColor(QPalette::Midlight, window.lighter(125));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, window.darker(160));
  p.setColor(QPalette::Shadow, Qt::black);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  return p;
}

// The desktop asks for dark through GTK_THEME ("Adwaita:dark") where no platform theme
// tells Qt; otherwise the platform palette decides.
bool DesktopPrefersDark() {
  const char* gtk = std::getenv("GTK_THEME");
  if (gtk != nullptr && std::string_view(gtk).find(":dark") != std::string_view::npos) {
    return true;
  }
  return IsDarkPalette(QApplication::style()->standardPalette()) ||
         IsDarkPalette(QGuiApplication::palette());
}

// Fusion outlines check boxes (also those in list rows) with the window colour darkened,
// which on a dark palette is the colour of the box itself: the box vanishes. This draws
// them with an outline taken from a lighter window colour.
class CheckOutlineStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck ||
         element == PE_IndicatorRadioButton) &&
        IsDarkPalette(option->palette)) {
      std::unique_ptr<QStyleOption> copy;
      if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
        copy = std::make_unique<QStyleOptionViewItem>(*item);
      } else if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        copy = std::make_unique<QStyleOptionButton>(*button);
      } else {
        copy = std::make_unique<QStyleOption>(*option);
      }
      copy->palette.setColor(QPalette::Window, QColor(150, 150, 155));
      QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

bool classic_in_use = false;

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor ScaleLightness(const QColor& color, double factor) {
  QColor hsl = color.toHsl();
  int lightness = std::clamp(static_cast<int>(hsl.lightnessF() * factor * 255.0 + 0.5), 0, 255);
  return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
}

bool ClassicThemeInUse() {
  return classic_in_use;
}

bool SetupQuarvelTheme(int uitheme, bool classic) {
  static const QPalette desktop_palette = QGuiApplication::palette();
  const bool dark = uitheme == 2 || (uitheme != 1 && DesktopPrefersDark());
  classic_in_use = classic;
  // Fusion draws every control from the palette, so both palettes look finished; the classic
  // theme is the plain bevelled style.
  const QString style_name = classic ? QStringLiteral("Windows") : QStringLiteral("Fusion");
  QApplication::setStyle(new CheckOutlineStyle(QStyleFactory::create(style_name)));
  QPalette palette;
  if (dark) {
    palette = DarkPalette();
  } else if (uitheme == 1 || IsDarkPalette(desktop_palette)) {
    palette = QApplication::style()->standardPalette();
  } else {
    palette = desktop_palette;
  }
  // Every other row of a list a shade off its base: RGB 240 on white, lighter on dark.
  const QColor base = palette.color(QPalette::Base);
  const int shift = dark ? 12 : -15;
  palette.setColor(QPalette::AlternateBase, QColor(std::clamp(base.red() + shift, 0, 255),
                                                   std::clamp(base.green() + shift, 0, 255),
                                                   std::clamp(base.blue() + shift, 0, 255)));
  QApplication::setPalette(palette);
  return dark;
}

}  // namespace quarvel
