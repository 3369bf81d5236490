/*
 * Builds the colours dialog from the settings file and lets the user edit the theme, the colouring
 * mode, thirteen palette swatches and twelve extension lists. The constructor loads colors_ and
 * uitheme_, creates the widgets and wires up the presets and the picker. Only after that does it
 * connect the theme combo, so filling the combo does not start a preview. Choosing a theme applies
 * it at once and sets theme_previewed_, which reject uses to restore the stored theme.
 * EditedColors reads the controls back into a settings record, and accept stores that record and
 * the theme index, then saves the file.
 */
#include "gui/dialogs/colors_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/app/treemap_color_settings.h"
#include "gui/dialogs/color_swatch_button.h"
#include "gui/system/qt_text.h"
#include "gui/system/theme.h"

namespace quarvel {

namespace {

// Converts a stored colour to a QColor channel by channel, and the alpha stays opaque.
QColor ToQColor(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor ToTColor(const QColor& c) {
  return RGBColor(c.red(), c.green(), c.blue());
}

}  // namespace

TfrmSetColors::TfrmSetColors(SettingsFile& ini, QWidget* parent)
    : QDialog(parent), ini_(ini), colors_(LoadTreemapColors(ini)) {
  setObjectName(QStringLiteral("frmSetColors"));
  setWindowTitle(Tr("颜色"));
  const int64_t stored_theme = ini_.ReadInteger(kMainSection, "uitheme", 0);
  // Values outside 0 to 2 fall back to index 0, so a stored 7 or -1 opens the dialog on the first
  // theme entry.
  uitheme_ = stored_theme >= 0 && stored_theme <= 2 ? static_cast<int>(stored_theme) : 0;

  lblTheme = new QLabel(Tr("UI 主题"), this);
  cbTheme = new QComboBox(this);
  cbTheme->setObjectName(QStringLiteral("cbTheme"));
  cbTheme->addItems({Tr("自动"), Tr("亮"), Tr("暗")});
  cbTheme->setCurrentIndex(uitheme_);
  lblTheme->setBuddy(cbTheme);

  lblColorBy = new QLabel(Tr("颜色由") + QStringLiteral(":"), this);
  rbSize = new QRadioButton(Tr("大小  ").trimmed(), this);
  rbSize->setObjectName(QStringLiteral("rbSize"));
  rbExtension = new QRadioButton(Tr("扩展名"), this);
  rbExtension->setObjectName(QStringLiteral("rbExtension"));
  rbSize->setChecked(colors_.bColorBySize);
  rbExtension->setChecked(!colors_.bColorBySize);

  lblColor = new QLabel(Tr("颜色") + QStringLiteral(":"), this);
  lblExtensions = new QLabel(Tr("文件扩展名") + QStringLiteral(":"), this);
  auto* palette_grid = new QGridLayout;
  palette_grid->addWidget(lblColor, 0, 0);
  palette_grid->addWidget(lblExtensions, 0, 1);
  // Builds thirteen rows, each a swatch captioned 1 to 13 beside the extension list at the same
  // index. The lambda captures i, so each swatch opens the picker for its own entry.
  for (int i = 0; i < 13; ++i) {
    const QString number = QString::number(i + 1);
    ColorSwatchButton* swatch = new ColorSwatchButton(number, this);
    swatch->setObjectName(QStringLiteral("clPalette") + number);
    swatch->SetColor(ToQColor(colors_.tm_pallete[static_cast<size_t>(i)]));
    swatch->setAccessibleName(Tr("颜色") + QLatin1Char(' ') + number);
    connect(swatch, &QAbstractButton::clicked, this, [this, i] { PickColor(i); });
    clPalette[static_cast<size_t>(i)] = swatch;

    QLineEdit* edit =
        new QLineEdit(ToQString(colors_.tm_fileextensions[static_cast<size_t>(i)]), this);
    edit->setObjectName(QStringLiteral("edExt") + number);
    edit->setAccessibleName(Tr("文件扩展名") + QLatin1Char(' ') + number);
    // Wide enough for about 44 average characters.
    edit->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    edit->setCursorPosition(0);  // long lists show their beginning
    edExt[static_cast<size_t>(i)] = edit;
    palette_grid->addWidget(swatch, i + 1, 0);
    palette_grid->addWidget(edit, i + 1, 1);
  }
  // Entry 13 colours everything outside the groups and has no list of its own.
  edExt[12]->setVisible(false);
  palette_grid->setColumnStretch(1, 1);
  lblColor->setBuddy(clPalette[0]);
  lblExtensions->setBuddy(edExt[0]);

  // Two different defaults sit in this dialog: each button names which one it restores.
  btnDefault = new QPushButton(Tr("Default Colors"), this);
  btnDefault->setObjectName(QStringLiteral("btnDefault"));
  btnDefault->setToolTip(Tr("Default palette"));
  btnColorBlind = new QPushButton(Tr("色盲"), this);
  btnColorBlind->setObjectName(QStringLiteral("btnColorBlind"));
  btnDefaultExt = new QPushButton(Tr("Default Extensions"), this);
  btnDefaultExt->setObjectName(QStringLiteral("btnDefaultExt"));
  btnDefaultExt->setToolTip(Tr("Default extension groups"));
  // The presets replace only the swatch colours, and the extension lists and mode stay as edited
  // until OK.
  connect(btnDefault, &QPushButton::clicked, this, [this] { SetPalette(DefaultTreemapPalette()); });
  connect(btnColorBlind, &QPushButton::clicked, this,
          [this] { SetPalette(ColorBlindTreemapPalette()); });
  connect(btnDefaultExt, &QPushButton::clicked, this, &TfrmSetColors::btnDefaultExtClick);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(Tr("确定"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = buttons->addButton(Tr("取消"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOK, &QPushButton::clicked, this, &TfrmSetColors::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSetColors::reject);

  // The accessible names copy the visible texts, except that the two preset buttons with tooltips
  // use the tooltip, so the name says which default they restore.
  lblTheme->setAccessibleName(lblTheme->text());
  cbTheme->setAccessibleName(lblTheme->text());
  lblColorBy->setAccessibleName(lblColorBy->text());
  lblColor->setAccessibleName(lblColor->text());
  lblExtensions->setAccessibleName(lblExtensions->text());
  btnDefault->setAccessibleName(btnDefault->toolTip());
  btnColorBlind->setAccessibleName(btnColorBlind->text());
  btnDefaultExt->setAccessibleName(btnDefaultExt->toolTip());
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{rbSize, rbExtension, btnOK, btnCancel}) {
    button->setAccessibleName(button->text());
  }

  auto* theme_row = new QHBoxLayout;
  theme_row->addWidget(lblTheme);
  theme_row->addWidget(cbTheme, 1);
  auto* mode_row = new QHBoxLayout;
  mode_row->addWidget(lblColorBy);
  mode_row->addWidget(rbSize);
  mode_row->addWidget(rbExtension);
  mode_row->addStretch(1);
  auto* preset_row = new QHBoxLayout;
  preset_row->addWidget(btnDefault);
  preset_row->addWidget(btnColorBlind);
  preset_row->addStretch(1);
  preset_row->addWidget(btnDefaultExt);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(theme_row);
  layout->addLayout(mode_row);
  layout->addLayout(palette_grid);
  layout->addLayout(preset_row);
  layout->addWidget(buttons);

  // Tab goes down the rows: theme, mode, then each colour with its extension list.
  std::vector<QWidget*> order{cbTheme, rbSize, rbExtension};
  // Swatch 13 has no visible list, so the chain skips edExt[12]. With the five buttons, this links
  // 33 widgets through 32 setTabOrder calls.
  for (size_t i = 0; i < 13; ++i) {
    order.push_back(clPalette[i]);
    if (i < 12) order.push_back(edExt[i]);
  }
  for (QWidget* w : {static_cast<QWidget*>(btnDefault), static_cast<QWidget*>(btnColorBlind),
                     static_cast<QWidget*>(btnDefaultExt), static_cast<QWidget*>(btnOK),
                     static_cast<QWidget*>(btnCancel)}) {
    order.push_back(w);
  }
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // toggled fires on rbSize both when it is checked and when it is unchecked, so this one
  // connection follows either radio button.
  connect(rbSize, &QRadioButton::toggled, this, &TfrmSetColors::rbSizeClick);
  // Connected after the setCurrentIndex above, so setting the stored theme does not count as a
  // preview.
  connect(cbTheme, &QComboBox::currentIndexChanged, this, &TfrmSetColors::cbThemeChange);
  // Sets the starting enabled state of the extension controls to match the loaded mode.
  rbSizeClick();
}

// Copies all thirteen entries, including the hidden last extension field, which keeps whatever
// text was loaded or blank after btnDefaultExtClick.
TreemapColorSettings TfrmSetColors::EditedColors() const {
  TreemapColorSettings edited;
  edited.bColorBySize = rbSize->isChecked();
  for (size_t i = 0; i < 13; ++i) {
    edited.tm_pallete[i] = ToTColor(clPalette[i]->Color());
    edited.tm_fileextensions[i] = edExt[i]->text().toStdString();
  }
  return edited;
}

void TfrmSetColors::accept() {
  colors_ = EditedColors();
  // currentIndex is -1 only for an empty combo, and 0 is written in that case.
  uitheme_ = cbTheme->currentIndex() >= 0 ? cbTheme->currentIndex() : 0;
  ini_.WriteInteger(kMainSection, "uitheme", uitheme_);
  SaveTreemapColors(ini_, colors_);
  // Writes the theme and the colours into ini_ first, then saves the file once.
  ini_.Save();
  QDialog::accept();
}

void TfrmSetColors::reject() {
  // Only a previewed theme needs undoing. uitheme_ still holds the value loaded at construction,
  // because only accept changes it.
  if (theme_previewed_) {
    SetupQuarvelTheme(uitheme_);
    theme_previewed_ = false;
  }
  QDialog::reject();
}

void TfrmSetColors::rbSizeClick() {
  // The extension lists matter only when colouring by group; their texts are kept either way.
  const bool by_extension = rbExtension->isChecked();
  lblExtensions->setEnabled(by_extension);
  for (QLineEdit* edit : edExt) edit->setEnabled(by_extension);
  btnDefaultExt->setEnabled(by_extension);
}

void TfrmSetColors::cbThemeChange(int index) {
  // A live preview: the whole program takes the theme at once.
  SetupQuarvelTheme(index);
  // Marks that reject must reapply the stored theme.
  theme_previewed_ = true;
}

void TfrmSetColors::PickColor(int entry) {
  ColorSwatchButton* swatch = clPalette[static_cast<size_t>(entry)];
  QColorDialog dialog(swatch->Color(), this);
  dialog.setObjectName(QStringLiteral("dlgPickColor"));
  dialog.setWindowTitle(swatch->accessibleName());
  // Uses Qt's own colour dialog, titled with the swatch's accessible name, which ends with the
  // entry number.
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // Cancel or an invalid colour leaves the swatch unchanged.
  if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid()) {
    swatch->SetColor(dialog.selectedColor());
  }
}

void TfrmSetColors::SetPalette(const TTM_PALLETE& palette) {
  // Copies the first thirteen entries of palette into the swatches in order.
  for (size_t i = 0; i < 13; ++i) clPalette[i]->SetColor(ToQColor(palette[i]));
}

void TfrmSetColors::btnDefaultExtClick() {
  const TTM_FILEEXTENSIONS defaults = DefaultTreemapFileExtensions();
  // Restores the twelve group lists, each scrolled back to its start, and empties the hidden
  // thirteenth field.
  for (size_t i = 0; i < 12; ++i) {
    edExt[i]->setText(ToQString(defaults[i]));
    edExt[i]->setCursorPosition(0);
  }
  edExt[12]->clear();
}

}  // namespace quarvel
