/*
 * Keeps a check list of the scannable sources plus the user's own folders, with rows_ holding the
 * entry behind each list row at the same index. LoadList rebuilds both from the source list and
 * the settings file. The add and remove buttons change both together. On OK, accept() checks every
 * pair of ticked rows for one source lying inside another and refuses if it finds one. Otherwise
 * it writes the user folders back to the settings file and closes the dialog.
 */
#include "gui/dialogs/select_multiple_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Only these source kinds become rows; every other entry of the source list is skipped.
bool IsListedKind(SourceEntryKind kind) {
  return kind == kSourceKindDrive || kind == kSourceKindNtfsDrive || kind == kSourceKindSubst ||
         kind == kSourceKindNetwork || kind == kSourceKindUserFolder || kind == kSourceKindDevice;
}

// Trailing slashes are collapsed to exactly one: "/data//" becomes "/data/" and "/" stays "/".
std::string WithSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + '/';
}

QString PickFolderWithDialog(QWidget* parent) {
  QFileDialog dialog(parent, Tr("选择文件夹"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, Tr("选择"));
  // Returns an empty string when the dialog is cancelled or nothing is selected.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

bool PathLiesInside(const std::string& inner, const std::string& outer) {
  const std::string a = WithSlash(inner);
  const std::string b = WithSlash(outer);
  // This is a prefix test on the slash-ended forms. "/data/x/" starts with "/data/", so /data/x
  // lies inside /data. "/data2/" does not start with "/data/", so /data2 does not.
  return a.compare(0, b.size(), b) == 0;
}

TfrmSelectMultiple::TfrmSelectMultiple(SettingsFile& ini, QWidget* parent)
    : QDialog(parent), ini_(ini) {
  setObjectName(QStringLiteral("frmSelectMultiple"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  clbDrives = new QListWidget(this);
  clbDrives->setObjectName(QStringLiteral("clbDrives"));
  clbDrives->setSelectionMode(QAbstractItemView::SingleSelection);
  // With ActionsContextMenu, the actions added to the list below also appear in its right-click
  // menu.
  clbDrives->setContextMenuPolicy(Qt::ActionsContextMenu);
  clbDrives->setMinimumSize(360, 220);

  SelectAll1 = new QAction(this);
  SelectAll1->setObjectName(QStringLiteral("SelectAll1"));
  SelectAll1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  SelectAll1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  SelectNone1 = new QAction(this);
  SelectNone1->setObjectName(QStringLiteral("SelectNone1"));
  SelectNone1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  SelectNone1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  clbDrives->addAction(SelectAll1);
  clbDrives->addAction(SelectNone1);
  // The shortcuts work anywhere in the dialog, not only with the list focused.
  addAction(SelectAll1);
  addAction(SelectNone1);
  connect(SelectAll1, &QAction::triggered, this, [this] { SetAllTicks(true); });
  connect(SelectNone1, &QAction::triggered, this, [this] { SetAllTicks(false); });

  btnAddFolder = new QPushButton(this);
  btnAddFolder->setObjectName(QStringLiteral("btnAddFolder"));
  btnRemoveFolder = new QPushButton(this);
  btnRemoveFolder->setObjectName(QStringLiteral("btnRemoveFolder"));
  connect(btnAddFolder, &QPushButton::clicked, this, &TfrmSelectMultiple::btnAddFolderClick);
  connect(btnRemoveFolder, &QPushButton::clicked, this, &TfrmSelectMultiple::btnRemoveFolderClick);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSelectMultiple::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSelectMultiple::reject);

  // A click on a row's text toggles its box too; a click on the box itself is toggled by the
  // list, and the click that follows must not toggle it back.
  connect(clbDrives, &QListWidget::itemPressed, this, [this] { box_toggled_ = false; });
  // Any check-state change, including the one made in the click handler and those made by
  // SetAllTicks, sets the flag. The next press clears it again.
  connect(clbDrives, &QListWidget::itemChanged, this, [this] { box_toggled_ = true; });
  connect(clbDrives, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!box_toggled_) {
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    box_toggled_ = false;
  });

  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(btnAddFolder);
  folder_row->addWidget(btnRemoveFolder);
  folder_row->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(clbDrives, 1);
  layout->addLayout(folder_row);
  layout->addWidget(buttons);

  // These are the interactive defaults; tests replace them so no modal dialog is shown.
  pick_folder = [this] { return PickFolderWithDialog(this); };
  show_warning = [this](const QString& text) {
    QMessageBox::warning(this, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
  };
  SetCaptions();
}

void TfrmSelectMultiple::SetCaptions() {
  setWindowTitle(Tr("选择多个"));
  btnOK->setText(Tr("确定"));
  btnCancel->setText(Tr("取消"));
  btnAddFolder->setText(Tr("添加文件夹") + QStringLiteral("..."));
  btnRemoveFolder->setText(Tr("删除文件夹") + QStringLiteral("..."));
  SelectAll1->setText(Tr("全选"));
  SelectNone1->setText(Tr("全不选"));
  clbDrives->setAccessibleName(Tr("选择多个"));
  for (QPushButton* button : {btnOK, btnCancel, btnAddFolder, btnRemoveFolder}) {
    button->setAccessibleName(button->text());
  }
}

void TfrmSelectMultiple::showEvent(QShowEvent* event) {
  // The language may have changed since the last show.
  SetCaptions();
  QDialog::showEvent(event);
}

void TfrmSelectMultiple::AddRow(const SourceEntry& entry, bool ticked) {
  // The row text is also the key used to keep ticks across LoadList and to find duplicate user
  // folders.
  auto* item = new QListWidgetItem(ToQString(entry.text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  item->setData(Qt::UserRole, entry.kind);
  clbDrives->addItem(item);
  // Adding to rows_ in the same call as the list item keeps the two at the same index.
  // SelectedEntries, RowLiesInside and btnRemoveFolderClick rely on that.
  rows_.push_back(entry);
}

// Ticks are remembered by row text, not by position. A source whose row moves keeps its tick, and
// two rows with the same text are ticked or unticked together.
void TfrmSelectMultiple::LoadList(const std::vector<SourceEntry>& sources) {
  std::vector<QString> ticked;
  for (int i = 0; i < clbDrives->count(); ++i) {
    if (clbDrives->item(i)->checkState() == Qt::Checked)
      ticked.push_back(clbDrives->item(i)->text());
  }
  clbDrives->clear();
  rows_.clear();
  for (const SourceEntry& entry : sources) {
    if (!IsListedKind(entry.kind)) continue;
    const QString text = ToQString(entry.text);
    AddRow(entry, std::find(ticked.begin(), ticked.end(), text) != ticked.end());
  }
  LoadUserFolders(ticked);
}

void TfrmSelectMultiple::LoadUserFolders(const std::vector<QString>& selected) {
  // The folders are stored as CustomFolder1 to CustomFolderN, with N under NumCustomFolders. Empty
  // values are skipped.
  const int64_t count = ini_.ReadInteger(kCustomFoldersSection, "NumCustomFolders", 0);
  for (int64_t i = 1; i <= count; ++i) {
    const std::string folder =
        ini_.ReadString(kCustomFoldersSection, "CustomFolder" + std::to_string(i));
    if (folder.empty()) continue;
    const QString text = ToQString(folder);
    // The same folder added twice collapses here.
    if (!clbDrives->findItems(text, Qt::MatchFixedString).isEmpty()) continue;
    AddRow(SourceEntry{folder, kSourceKindUserFolder, folder, "", "", {}},
           std::find(selected.begin(), selected.end(), text) != selected.end());
  }
}

void TfrmSelectMultiple::SaveUserFolders() {
  // The whole section is rewritten and numbered from 1 with no gaps. With three stored folders of
  // which the second was removed, the remaining two are saved as CustomFolder1 and CustomFolder2.
  // Stored folders that LoadUserFolders skipped are not in rows_, so they are dropped from the
  // file.
  ini_.EraseSection(kCustomFoldersSection);
  int n = 0;
  for (const SourceEntry& row : rows_) {
    if (row.kind != kSourceKindUserFolder) continue;
    ++n;
    ini_.WriteString(kCustomFoldersSection, "CustomFolder" + std::to_string(n), row.path);
  }
  ini_.WriteInteger(kCustomFoldersSection, "NumCustomFolders", n);
  ini_.Save();
}

void TfrmSelectMultiple::btnAddFolderClick() {
  const QString folder = pick_folder ? pick_folder() : QString();
  if (folder.isEmpty()) return;
  const std::string path = folder.toStdString();
  // The new folder is added unticked at the end. It reaches the settings file only when OK passes
  // the check in accept().
  AddRow(SourceEntry{path, kSourceKindUserFolder, path, "", "", {}}, false);
}

void TfrmSelectMultiple::btnRemoveFolderClick() {
  const int row = clbDrives->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  // Only user folders can be removed; on a source row the button does nothing.
  if (rows_[static_cast<size_t>(row)].kind != kSourceKindUserFolder) return;
  // The item and its rows_ entry are removed at the same index, so the two lists stay in step.
  delete clbDrives->takeItem(row);
  rows_.erase(rows_.begin() + row);
}

void TfrmSelectMultiple::SetAllTicks(bool ticked) {
  for (int i = 0; i < clbDrives->count(); ++i) {
    clbDrives->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

std::vector<SourceEntry> TfrmSelectMultiple::SelectedEntries() const {
  std::vector<SourceEntry> selected;
  for (int i = 0; i < clbDrives->count(); ++i) {
    if (clbDrives->item(i)->checkState() == Qt::Checked)
      selected.push_back(rows_[static_cast<size_t>(i)]);
  }
  return selected;
}

// Row k counts as a boundary when inner lies inside k and k lies inside outer. Take outer "/" as a
// drive, inner "/home/x" as a user folder, and a listed source at "/home". Then /home/x is inside
// /home and /home is inside /, so the result is false and both may be ticked. When k is i itself,
// any non-folder row i inside outer also gives false.
bool TfrmSelectMultiple::RowLiesInside(size_t i, size_t j) const {
  const std::string& inner = rows_[i].path;
  const std::string& outer = rows_[j].path;
  if (!PathLiesInside(inner, outer)) return false;
  // A listed file system mounted between the two (or row i itself being one) is a boundary
  // that a folder walk does not cross, so nothing would be read twice. This keeps two file
  // systems, one mounted inside the other, apart, as well as an unmounted device, whose path
  // names the device and not where its files are.
  for (size_t k = 0; k < rows_.size(); ++k) {
    if (k == j || rows_[k].kind == kSourceKindUserFolder) continue;
    // A row naming the same place as outer is not a boundary between them.
    if (WithSlash(rows_[k].path) == WithSlash(outer)) continue;
    if (PathLiesInside(inner, rows_[k].path) && PathLiesInside(rows_[k].path, outer)) return false;
  }
  return true;
}

// Every ordered pair of ticked rows is tested. The first conflict shows the warning, makes the
// inner row current, and keeps the dialog open without saving anything.
void TfrmSelectMultiple::accept() {
  const int count = clbDrives->count();
  auto ticked = [this](int i) { return clbDrives->item(i)->checkState() == Qt::Checked; };
  for (int i = 0; i < count; ++i) {
    if (!ticked(i)) continue;
    for (int j = 0; j < count; ++j) {
      if (j == i || !ticked(j)) continue;
      if (!RowLiesInside(static_cast<size_t>(i), static_cast<size_t>(j))) continue;
      const QString quote = QStringLiteral("\"");
      show_warning(quote + clbDrives->item(i)->text() + quote + QStringLiteral("\r\n") +
                   Tr("包含在") + QStringLiteral("\r\n") + quote + clbDrives->item(j)->text() +
                   quote + QStringLiteral("\r\n\r\n") + Tr("不能同时选择它们."));
      clbDrives->setCurrentRow(i);
      return;
    }
  }
  SaveUserFolders();
  QDialog::accept();
}

}  // namespace quarvel
