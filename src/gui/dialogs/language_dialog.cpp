/*
 * Builds a language picker. SetupLanguages fills the combo from the catalogue folders and
 * preselects the current code, and OK turns the chosen row into a language code kept for the
 * caller. The constructor only lays out the widgets, so SetupLanguages must run before the dialog
 * is shown or the list stays empty.
 */
#include "gui/dialogs/language_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/translate.h"

namespace quarvel {

namespace {

// Passes msgid through the _ translation function and converts the resulting std::string to a
// QString.
QString Tr(const char* msgid) {
  return QString::fromStdString(_(msgid));
}

}  // namespace

TfrmSelectLanguage::TfrmSelectLanguage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSelectLanguage"));
  setWindowTitle(Tr("语言"));

  lblLanguage = new QLabel(Tr("语言"), this);
  lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
  cbLanguage = new QComboBox(this);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  cbLanguage->setEditable(false);
  cbLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbLanguage->setMinimumContentsLength(24);
  lblLanguage->setBuddy(cbLanguage);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(Tr("确定"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = buttons->addButton(Tr("取消"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOK, &QPushButton::clicked, this, &TfrmSelectLanguage::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  lblLanguage->setAccessibleName(lblLanguage->text());
  cbLanguage->setAccessibleName(lblLanguage->text());
  btnOK->setAccessibleName(btnOK->text());
  btnCancel->setAccessibleName(btnCancel->text());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblLanguage);
  layout->addWidget(cbLanguage);
  layout->addStretch(1);
  layout->addWidget(buttons);
  setTabOrder(cbLanguage, btnOK);
  setTabOrder(btnOK, btnCancel);
}

void TfrmSelectLanguage::SetupLanguages(const std::string& language_code,
                                        const std::string& locale_folder) {
  // The call is qualified because this member has the same name as the free function. Each entry's
  // line is kept as the combo item's data.
  LanguageChoice choice = quarvel::SetupLanguages(LocaleFolderNames(locale_folder), language_code);
  entries_ = std::move(choice.entries);
  cbLanguage->clear();
  for (const LanguageEntry& entry : entries_) {
    cbLanguage->addItem(QString::fromStdString(entry.text), entry.line);
  }
  cbLanguage->setCurrentIndex(choice.selected);
}

void TfrmSelectLanguage::btnOKClick() {
  const int index = cbLanguage->currentIndex();
  // An empty combo gives index -1, and an index past entries_ is rejected as well. Both cases
  // store an empty code before accept runs.
  selected_language_code_ =
      index >= 0 && static_cast<size_t>(index) < entries_.size()
          ? quarvel::SelectedLanguageCode(entries_[static_cast<size_t>(index)])
          : std::string();
  accept();
}

}  // namespace quarvel
