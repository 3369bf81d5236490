// The language dialog: lists the catalogue folders by language name and returns the code
// of the chosen one.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/i18n/language_names.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quarvel {

class TfrmSelectLanguage : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelectLanguage(QWidget* parent = nullptr);

  // Fills the list from the folders under locale_folder and preselects language_code.
  void SetupLanguages(const std::string& language_code, const std::string& locale_folder);

  // The code chosen with OK; empty before, and when OK was pressed with no entry.
  const std::string& SelectedLanguageCode() const { return selected_language_code_; }

  QLabel* lblLanguage = nullptr;
  QComboBox* cbLanguage = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void btnOKClick();

  std::vector<LanguageEntry> entries_;
  std::string selected_language_code_;
};

}  // namespace quarvel
