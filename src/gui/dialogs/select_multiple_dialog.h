// The select-multiple dialog: a check list of the scannable sources and the user's own
// folders. The user ticks several sources, may add and remove user folders, and confirms; OK
// refuses when a ticked source lies inside another ticked one, and otherwise stores the user
// folders in the settings file. The dialog is meant to live as long as the window, so that
// the ticks of the last use survive until the next one.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "core/sources/source_list.h"

class QAction;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace quarvel {

class TfrmSelectMultiple : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelectMultiple(SettingsFile& ini, QWidget* parent = nullptr);

  // Rebuilds the rows before each show: the entries of kinds 0, 1, 5, 6, 8 and 9 of the source
  // list in order, then the stored user folders not already listed. A row whose text was
  // ticked before stays ticked.
  void LoadList(const std::vector<SourceEntry>& sources);

  // The ticked rows in list order (text, kind and path).
  std::vector<SourceEntry> SelectedEntries() const;

  // Asks for a folder to add; empty when the user cancels. Replaceable for tests.
  std::function<QString()> pick_folder;
  // Shows the refusal text. Replaceable for tests.
  std::function<void(const QString& text)> show_warning;

  QListWidget* clbDrives = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnAddFolder = nullptr;
  QPushButton* btnRemoveFolder = nullptr;
  QAction* SelectAll1 = nullptr;
  QAction* SelectNone1 = nullptr;

 public slots:
  // Refuses (and keeps the dialog open) when one ticked source lies inside another.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetCaptions();
  void AddRow(const SourceEntry& entry, bool ticked);
  void LoadUserFolders(const std::vector<QString>& selected);
  void SaveUserFolders();
  void btnAddFolderClick();
  void btnRemoveFolderClick();
  void SetAllTicks(bool ticked);
  // Whether ticking rows i and j together would read row i's files twice.
  bool RowLiesInside(size_t i, size_t j) const;

  SettingsFile& ini_;
  std::vector<SourceEntry> rows_;  // parallel to the rows of clbDrives
  // Set when the list toggled a box itself, so the click on the same row toggles nothing more.
  bool box_toggled_ = false;
};

// Whether the scanned path `inner` lies inside `outer` or names the same place: a trailing
// "/" is added to both before comparing, so /data2 is not inside /data.
bool PathLiesInside(const std::string& inner, const std::string& outer);

}  // namespace quarvel
