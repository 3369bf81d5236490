/*
 * Shows a modal, read-only list of properties for one or more items. PropertyRowsFor turns the
 * items into caption and value rows, and each row becomes a label pair in a form, with the value
 * label stored in values_ under the row key. The values are chained in tab order ending at Close,
 * which has focus when the dialog opens.
 */
#include "gui/dialogs/properties_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/system/qt_text.h"

namespace quarvel {

TfrmProperties::TfrmProperties(const std::vector<PropertiesItem>& items, QWidget* parent,
                               const SizeFormat& format)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmProperties"));
  setModal(true);
  const std::vector<PropertyRow> rows = PropertyRowsFor(items, format);
  const QString title = Tr("Properties");
  // With exactly one item, the first row's value prefixes the title, giving for example "x -
  // Properties".
  setWindowTitle(items.size() == 1 && !rows.empty()
                     ? rows.front().value + QStringLiteral(" - ") + title
                     : title);

  auto* form = new QFormLayout();
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
  QWidget* previous = nullptr;
  for (const PropertyRow& row : rows) {
    auto* caption = new QLabel(row.caption, this);
    caption->setObjectName(QStringLiteral("lbl") + row.key + QStringLiteral("Caption"));
    caption->setAccessibleName(row.caption);
    auto* value = new QLabel(row.value, this);
    value->setObjectName(QStringLiteral("lbl") + row.key);
    // Selectable by mouse and keyboard, so Tab reaches every value and it can be copied.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::StrongFocus);
    // Plain text, so a value is never read as rich-text markup.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setMinimumWidth(320);
    value->setAccessibleName(row.caption);
    value->setAccessibleDescription(row.value);
    caption->setBuddy(value);
    form->addRow(caption, value);
    values_.insert(row.key, value);
    if (previous) setTabOrder(previous, value);
    previous = value;
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  btnClose = buttons->button(QDialogButtonBox::Close);
  btnClose->setText(Tr("Close"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setAccessibleName(btnClose->text());
  btnClose->setDefault(true);
  // The Close button has the reject role, so clicking it or pressing Escape closes the dialog
  // through reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Skipped when there are no rows, which leaves Close as the only focus stop.
  if (previous) setTabOrder(previous, btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addWidget(buttons);
  btnClose->setFocus();
}

}  // namespace quarvel
