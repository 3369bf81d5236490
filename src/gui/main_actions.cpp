// The main window's actions, menus and captions.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include "core/app/settings.h"
#include "core/app/treemap_color_settings.h"
#include "core/app/tweak_settings.h"
#include "core/i18n/language_names.h"
#include "core/i18n/translate.h"
#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/treemap/colors.h"
#include "gui/colors_dialog.h"
#include "gui/file_search_page.h"
#include "gui/file_types_model.h"
#include "gui/file_types_view.h"
#include "gui/filter_history_edit.h"
#include "gui/folder_tree_item_model.h"
#include "gui/folder_tree_view.h"
#include "gui/language_dialog.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/theme.h"
#include "gui/treemap_export_dialog.h"
#include "gui/treemap_view.h"
#include "gui/tweaks_dialog.h"
#include "gui/update_bar.h"

namespace quarvel {

namespace {

// Captions of actions that open a dialog get "..." after translation.
constexpr const char* kDialogActions[] = {"actSelectFolder",   "actSelectCSV",      "actSelectMFT",
                                          "actSelectMultiple", "actTweaks",         "actSetColors",
                                          "actExport",         "actExportFileTypes"};

// The file operations, the system integration and the dialogs still to come, and the
// commands that need a result.
constexpr const char* kDisabledAtStart[] = {
    "actExport",   "actExportFileTypes", "actExportVisible",     "actExportTreemap",
    "actCopyPath", "actExplorerHere",    "actCommandPromptHere", "actCopy",
    "actCut",      "actDeleteRecycle",   "actDeleteNoRecycle",   "actZoom",
    "actUnzoom",   "actReselectChild"};

// A linear scan of kDialogActions by object name, run for every action on each retranslation; an
// action missing from the list gets no "..." suffix.
bool OpensDialog(const QString& name) {
  for (const char* dialog : kDialogActions) {
    if (name == QLatin1String(dialog)) return true;
  }
  return false;
}

}  // namespace

// Creates an action owned by the window and files it twice. Its object name keys actions_, where a
// second action of the same name replaces the first. Its untranslated caption goes into
// action_captions_, from which DoFormLocalisation sets the text. The action has no text until that
// call.
QAction* TfrmQuarvelMain::MakeAction(const char* name, const char* caption,
                                     const QKeySequence& shortcut, bool checkable) {
  auto* action = new QAction(this);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  action->setCheckable(checkable);
  addAction(action);  // shortcuts work while the menus are closed
  actions_[action->objectName()] = action;
  action_captions_.emplace_back(action, caption);
  return action;
}

void TfrmQuarvelMain::CreateActions() {
  // Connects triggered to the handler, with the window as context, and returns the action, so one
  // call both creates and wires it; the handler may be a lambda or a member function pointer.
  auto on = [this](QAction* action, auto handler) {
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // F5 rescans the current source. Each source selection below picks its entry in the source list
  // through SelectSourceKind and scans it.
  on(MakeAction("actScan", N_("Scan"), QKeySequence(Qt::Key_F5)),
     [this] { actScanExecute(ScanTrigger::kRescan); });
  on(MakeAction("actSelectFolder", N_("Select Folder"), QKeySequence(Qt::Key_F3)),
     [this] { SelectSourceKind(kSourceKindSelectFolder); });
  on(MakeAction("actSelectCSV", N_("Open CSV File"), QKeySequence(Qt::SHIFT | Qt::Key_F3)),
     [this] { SelectSourceKind(kSourceKindCsvFile); });
  on(MakeAction("actSelectMFT", N_("Open MFT File"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F3)),
     [this] { SelectSourceKind(kSourceKindMftFile); });
  on(MakeAction("actSelectMultiple", N_("Select Multiple"), QKeySequence(Qt::ALT | Qt::Key_F3)),
     [this] { SelectSourceKind(kSourceKindSelectMultiple); });
  on(MakeAction("actExport", N_("Export to CSV file"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)),
     &TfrmQuarvelMain::actExportExecute);
  on(MakeAction("actExportFileTypes", N_("Export File Types to CSV file"),
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)),
     &TfrmQuarvelMain::actExportFileTypesExecute);
  // This action and the others made without on get no triggered handler here; they are made for
  // the menus and their shortcuts.
  MakeAction("actExportVisible", N_("Copy file and size info to clipboard"));
  on(MakeAction("actExportTreemap", N_("Save Treemap Image as .png file"),
                QKeySequence(Qt::CTRL | Qt::Key_S)),
     &TfrmQuarvelMain::actExportTreemapExecute);
  MakeAction("DumpMFTFile1", N_("Dump MFT to File"));
  MakeAction("NewInstance1", N_("New Instance"), QKeySequence(Qt::CTRL | Qt::Key_N));
  MakeAction("actRestartAsAdmin", N_("Restart as Administrator"));
  on(MakeAction("Exit1", N_("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q)), [this] { close(); });

  // With WidgetShortcut the key is taken only while a widget the action is added to has focus, so
  // Return pressed elsewhere in the window is left to that widget.
  MakeAction("actOpen", N_("Open file or folder"), QKeySequence(Qt::Key_Return))
      ->setShortcutContext(Qt::WidgetShortcut);
  MakeAction("actProperties", N_("Properties"));
  MakeAction("actCopyPath", N_("Copy Path"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  MakeAction("actExplorerHere", N_("Open Folder"), QKeySequence(Qt::CTRL | Qt::Key_E));
  MakeAction("actCommandPromptHere", N_("Terminal Here"), QKeySequence(Qt::CTRL | Qt::Key_P));
  MakeAction("actCopy", N_("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  MakeAction("actCut", N_("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
  MakeAction("actDeleteRecycle", N_("Delete (to Recycle Bin)"), QKeySequence(Qt::Key_Delete))
      ->setShortcutContext(Qt::WidgetShortcut);
  MakeAction("actDeleteNoRecycle", N_("Delete (No undelete possible)"),
             QKeySequence(Qt::SHIFT | Qt::Key_Delete))
      ->setShortcutContext(Qt::WidgetShortcut);
  // The keypad's "/" and "*" (the main keyboard's "*" still expands a whole folder).
  on(MakeAction("actSelectParent", N_("Select Parent"),
                QKeySequence(Qt::KeypadModifier | Qt::Key_Slash)),
     &TfrmQuarvelMain::actSelectParentExecute);
  on(MakeAction("actReselectChild", N_("Reselect Child"),
                QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)),
     &TfrmQuarvelMain::actReselectChildExecute);
  on(MakeAction("actResetTreeExpansion", N_("Reset tree expansion")),
     &TfrmQuarvelMain::actResetTreeExpansionExecute);

  // A QActionGroup is exclusive by default, so checking one unit unchecks the others.
  display_units_ = new QActionGroup(this);
  const std::pair<const char*, const char*> units[] = {
      {"actDisplayDynamic", N_("Display Dynamic values")},
      {"actDisplayBytes", N_("Display Byte values")},
      {"actDisplayKB", N_("Display KB values")},
      {"actDisplayMB", N_("Display MB values")},
      {"actDisplayGB", N_("Display GB values")},
      {"actDisplayTB", N_("Display TB values")}};
  // The array index is cast to DisplayUnit, so this loop relies on DisplayUnit listing the units
  // in the same order, with the dynamic unit at 0 and TB at 5.
  for (size_t i = 0; i < std::size(units); ++i) {
    QAction* action = MakeAction(units[i].first, units[i].second, {}, true);
    display_units_->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, i] { SetDisplayUnit(static_cast<DisplayUnit>(i)); });
  }
  // setChecked does not emit triggered, so this marks the dynamic unit without calling
  // SetDisplayUnit.
  Action(QStringLiteral("actDisplayDynamic"))->setChecked(true);

  on(MakeAction("actShowTreemap", N_("Show Treemap"), QKeySequence(Qt::Key_F7), true),
     &TfrmQuarvelMain::actShowTreemapExecute);
  on(MakeAction("actShowFileTypes", N_("Show File Types"), QKeySequence(Qt::Key_F8), true),
     &TfrmQuarvelMain::actShowFileTypesExecute);
  on(MakeAction("actFilterScanResults", N_("Filter Scan Results"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), true),
     &TfrmQuarvelMain::actFilterScanResultsExecute);
  on(MakeAction("actApplyFilter", N_("Apply Filter"), QKeySequence(Qt::SHIFT | Qt::Key_F5)),
     &TfrmQuarvelMain::actApplyFilterExecute);
  MakeAction("actAutoScan", N_("Auto scan after making selection"), {}, true)->setChecked(true);
  // Each treemap option, when triggered, reapplies all the treemap options, saves the settings,
  // and writes the ini file only while storage is active. Its starting check mark is set after
  // connecting; this emits no triggered and so applies nothing.
  auto treemap_option = [this, on](const char* name, const char* caption, bool checked) {
    on(MakeAction(name, caption, {}, true), [this] {
      ApplyTreemapOptions();
      SaveSettings();
      if (storage_active_) ini_->Save();
    })->setChecked(checked);
  };
  treemap_option("actShowAllocatedSize", N_("Show allocated size in treemap"), true);
  treemap_option("actShowFreeSpace", N_("Show free space in treemap"), false);
  treemap_option("actShowTreemapFilenames", N_("Show file names in treemap"), true);
  on(MakeAction("actZoom", N_("Zoom"), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)),
     [this] { treemap_->Zoom(); });
  on(MakeAction("actUnzoom", N_("Unzoom"), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)),
     [this] { treemap_->Unzoom(); });
  on(MakeAction("actSetColors", N_("Colors")), &TfrmQuarvelMain::actSetColorsExecute);
  on(MakeAction("actTweaks", N_("Tweaks")), &TfrmQuarvelMain::actTweaksExecute);
  on(MakeAction("actLanguage", N_("语言")), &TfrmQuarvelMain::actLanguageExecute);
  MakeAction("actWindowsContextMenu", N_("Windows 资源管理器上下文菜单"), {}, true);
  MakeAction("actRunAsAdmin", N_("Always Run as Administrator"), {}, true)->setChecked(true);
  MakeAction("actCheckForUpdates", N_("Check for updates automatically"), {}, true)
      ->setChecked(true);
  MakeAction("actCheckForUpdatesNow", N_("Check for updates now"));
  on(MakeAction("actResetConfig", N_("Reset configuration to default values")),
     &TfrmQuarvelMain::actResetConfigExecute);

  // Commands of the parts still to come stay visible but disabled; result commands wait for
  // a scan.
  for (const char* name : kDisabledAtStart) Action(QString::fromLatin1(name))->setEnabled(false);
}

void TfrmQuarvelMain::CreateMenus() {
  // A nullptr in the list stands for a separator; every other name is looked up through Action, so
  // it has to be one made in CreateActions.
  auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (name == nullptr) {
        menu->addSeparator();
      } else {
        menu->addAction(Action(QString::fromLatin1(name)));
      }
    }
  };
  // The menus start with empty titles. DoFormLocalisation sets them, so it has to run after
  // CreateMenus.
  File1 = menuBar()->addMenu(QString());
  File1->setObjectName(QStringLiteral("File1"));
  add(File1, {"actScan", "actSelectFolder", "actSelectMultiple", "actSelectMFT", "actSelectCSV",
              nullptr, "actExport", "actExportFileTypes", "actExportVisible", "actExportTreemap",
              "DumpMFTFile1", nullptr, "NewInstance1", "Exit1"});
  Tree1 = menuBar()->addMenu(QString());
  Tree1->setObjectName(QStringLiteral("Tree1"));
  add(Tree1, {"actSelectParent", "actReselectChild", "actResetTreeExpansion", nullptr, "actOpen",
              "actCopyPath", "actExplorerHere", "actCommandPromptHere", "actProperties", nullptr,
              "actCopy", "actCut", "actDeleteRecycle", "actDeleteNoRecycle"});
  Options1 = menuBar()->addMenu(QString());
  Options1->setObjectName(QStringLiteral("Options1"));
  add(Options1, {"actDisplayDynamic",
                 "actDisplayBytes",
                 "actDisplayKB",
                 "actDisplayMB",
                 "actDisplayGB",
                 "actDisplayTB",
                 nullptr,
                 "actShowTreemap",
                 "actShowFileTypes",
                 "actFilterScanResults",
                 nullptr,
                 "actAutoScan",
                 "actShowAllocatedSize",
                 "actShowFreeSpace",
                 "actShowTreemapFilenames",
                 "actZoom",
                 "actUnzoom",
                 nullptr,
                 "actSetColors",
                 "actTweaks",
                 "actLanguage",
                 nullptr,
                 "actWindowsContextMenu",
                 "actRunAsAdmin",
                 "actCheckForUpdates",
                 "actCheckForUpdatesNow",
                 nullptr,
                 "actResetConfig"});
  // A QAction can sit in several menus, so these treemap entries share their check and enabled
  // state with the same entries in the Options menu.
  puTreeOptions = new QMenu(this);
  puTreeOptions->setObjectName(QStringLiteral("puTreeOptions"));
  add(puTreeOptions,
      {"actShowAllocatedSize", "actShowFreeSpace", "actShowTreemapFilenames", nullptr, "actZoom",
       "actUnzoom", nullptr, "actSetColors", "actExportTreemap"});
}

// Sets every visible text from the current catalogue. It runs again after a language change; with
// refreshsources set, it also rebuilds the source list.
void TfrmQuarvelMain::DoFormLocalisation(bool refreshsources) {
  // Each caption is translated again from its stored source text, so "..." is added afresh and
  // never stacks on an earlier translation.
  for (const auto& [action, caption] : action_captions_) {
    QString text = Tr(caption);
    if (OpensDialog(action->objectName())) text += QStringLiteral("...");
    action->setText(text);
  }
  // A catalogue without its own "TB" caption borrows the form of its "GB" caption.
  QAction* tb = Action(QStringLiteral("actDisplayTB"));
  const QString gb = Tr("Display GB values");
  // The TB caption counts as missing when _ gives back the English source text. In English both
  // conditions hold, and "Display GB values" becomes "Display TB values", the same text. If the GB
  // caption lacks the letters "GB", the English TB caption stays.
  if (_("Display TB values") == "Display TB values" && gb.contains(QLatin1String("GB"))) {
    tb->setText(QString(gb).replace(QLatin1String("GB"), QLatin1String("TB")));
  }
  Action(QStringLiteral("actLanguage"))
      ->setText(ToQString(LanguageActionCaption(start_.current_language)));
  File1->setTitle(Tr("&File"));
  Tree1->setTitle(Tr("&Tree"));
  Options1->setTitle(Tr("&Options"));

  lblSelect->setText(Tr("&Source:"));
  btnScan->setText(Tr("Scan"));
  btnCancel->setText(Tr("取消"));
  lblTotal_Space->setText(Tr("Total:"));
  lblSpace_Used->setText(Tr("Used:"));
  lblSpace_Free->setText(Tr("Free:"));
  // The drive figures go back to "n/a" on every retranslation; actLanguageExecute fills them in
  // again by calling UpdateSourceInfo after this.
  for (QLabel* figure : {lblDrive, lblDriveSerial, lblTotalSpace, lblSpaceUsed, lblSpaceUsedPerc,
                         lblSpaceFree, lblSpaceFreePerc}) {
    figure->setText(Tr("n/a"));
  }
  PageControl1->setTabText(0, Tr("&Tree"));
  PageControl1->setTabText(1, Tr("File View"));
  PageControl1->setTabText(2, Tr("About"));
  // __DATE__ pads a one-digit day with a second space. simplified() collapses it so the "MMM d
  // yyyy" format matches, and the date is then shown as year/month/day.
  lblAbout->setText(
      QStringLiteral("<h2>Quarvel v4.19</h2><p>%1 %2</p>")
          .arg(Tr("版本日期:        "), QDate::fromString(QStringLiteral(__DATE__).simplified(),
                                                          QStringLiteral("MMM d yyyy"))
                                            .toString(QStringLiteral("yyyy/MM/dd"))));
  lblFilterInclude->setText(Tr("&Include Filter:"));
  lblFilterExclude->setText(Tr("E&xclude Filter:"));
  rbMatchFilenameFilter->setText(Tr("Match file name only"));
  rbMatchPathFilter->setText(Tr("Match entire path"));
  btnApply->setText(Tr("Apply Filter"));
  btnClearFilters->setText(Tr("Clear"));
  // The filter button's tooltip copies the translated caption of the filter action, so it has to
  // follow the caption loop above.
  sbFilter->setToolTip(Action(QStringLiteral("actFilterScanResults"))->text());

  // Controls without a visible caption of their own carry one for assistive tools.
  cbDrive->setAccessibleName(Tr("Source"));
  // These copy the texts just set, so they have to come after the captions above.
  btnScan->setAccessibleName(btnScan->text());
  btnCancel->setAccessibleName(btnCancel->text());
  ProgressBar1->setAccessibleName(Tr("Scan progress"));
  sbFilter->setAccessibleName(sbFilter->toolTip());
  edFilterInclude->setAccessibleName(Tr("Include Filter:"));
  edFilterExclude->setAccessibleName(Tr("Exclude Filter:"));
  vst->setAccessibleName(Tr("Folder tree"));
  vstExt->setAccessibleName(Tr("File types"));
  PageControl1->setAccessibleName(Tr("Pages"));

  file_page_->Retranslate();
  update_bar_->Retranslate();
  // The signal spans every tree column, so the headers fetch their captions again in the new
  // language.
  emit tree_model_->headerDataChanged(Qt::Horizontal, 0, kTreeColumnCount - 1);
  types_model_->Retranslate();
  edFilterInclude->Retranslate();
  edFilterExclude->Retranslate();
  if (refreshsources) RefreshDriveList();
}

// Does nothing during a scan. Otherwise it picks the first source entry whose item data equals
// kind and scans it at once; when no entry carries kind, nothing happens.
void TfrmQuarvelMain::SelectSourceKind(int kind) {
  if (ScanInProgress()) return;
  for (int i = 0; i < cbDrive->count(); ++i) {
    if (cbDrive->itemData(i).toInt() == kind) {
      cbDrive->setCurrentIndex(i);
      actScanExecute(ScanTrigger::kButton);
      return;
    }
  }
}

// Hands the one size_format_ to each view that shows sizes, then refreshes the figures, redraws
// and saves; the ini file is written only while storage is active.
void TfrmQuarvelMain::SetDisplayUnit(DisplayUnit unit) {
  size_format_.unit = unit;
  tree_model_->SetSizeFormat(size_format_);
  types_model_->SetSizeFormat(size_format_);
  file_page_->SetSizeFormat(size_format_);
  treemap_->SetSizeFormat(size_format_);
  UpdateSourceInfo();
  UpdateSelectionSummary();
  RepaintViews();
  SaveSettings();
  if (storage_active_) ini_->Save();
}

void TfrmQuarvelMain::RepaintViews() {
  vst->viewport()->update();
  vstExt->viewport()->update();
}

void TfrmQuarvelMain::actSelectParentExecute() {
  vst->SelectParent();
}

void TfrmQuarvelMain::actReselectChildExecute() {
  vst->ReselectChild();
}

void TfrmQuarvelMain::actResetTreeExpansionExecute() {
  // The argument tells the tree whether the result has exactly one root row.
  vst->ResetExpansion(tree_model_->rowCount() == 1);
  treemap_->ResetZoom();
}

void TfrmQuarvelMain::actShowFileTypesExecute() {
  panExt->setVisible(Action(QStringLiteral("actShowFileTypes"))->isChecked());
  // isHidden reflects this explicit setVisible whatever the parents' state; the types list is
  // rebuilt only when it is shown and no scan is running.
  if (!panExt->isHidden() && !ScanInProgress()) RefreshFileTypes();
  SaveSettings();
  if (storage_active_) ini_->Save();
}

void TfrmQuarvelMain::actLanguageExecute() {
  TfrmSelectLanguage dialog(this);
  dialog.SetupLanguages(start_.current_language, DefaultLocaleFolder());
  if (dialog.exec() != QDialog::Accepted) return;
  start_.current_language = dialog.SelectedLanguageCode();
  // The language is switched before DoFormLocalisation, so every Tr call there already uses the
  // new catalogue.
  SetTranslationLanguage(DefaultLocaleFolder(), start_.current_language);
  DoFormLocalisation(true);
  UpdateSourceInfo();
  SaveSettings();
  if (storage_active_) ini_->Save();
  RepaintViews();
}

void TfrmQuarvelMain::actResetConfigExecute() {
  if (MessageDlg(Tr("将配置重置为默认值") + "?", QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // The configuration file is deleted and storage turned off, so the guarded ini_->Save() calls in
  // this file write nothing back; restart_ runs before close.
  std::remove(ini_->path().c_str());
  storage_active_ = false;
  restart_();
  close();
}

}  // namespace quarvel

namespace quarvel {

void TfrmQuarvelMain::actExportTreemapExecute() {
  // There is nothing to draw without a result, or while a scan is still running.
  if (tree_model_->rowCount() == 0 || ScanInProgress()) return;
  TreemapExportScene scene;
  scene.model = &tree_model_->Tree();
  scene.sources = LoadedSources();
  scene.disk_sizes = ds;
  // The zoom root is filled only when the treemap is zoomed; otherwise the scene keeps its
  // default.
  if (treemap_->IsZoomed()) scene.zoom_root = tree_model_->NodeData(treemap_->ZoomRoot());
  scene.colors = LoadTreemapColors(*ini_);
  scene.ext_sizes_top12 = ext_stats_.ExtSizesTop12;
  scene.size_format = size_format_;
  scene.show_allocated = Action(QStringLiteral("actShowAllocatedSize"))->isChecked();
  scene.show_free_space = Action(QStringLiteral("actShowFreeSpace"))->isChecked();
  scene.show_labels = Action(QStringLiteral("actShowTreemapFilenames"))->isChecked();
  // gradient_enabled_ holds 1 or 0, as actTweaksExecute sets it.
  scene.gradient = gradient_enabled_ == 1;
  scene.drive_entry_texts = drive_entry_texts_;
  // The image is drawn from the records by a Read job of the session.
  TfrmExportTreemap dialog(*ini_, *session_, scene, this);
  dialog.exec();
}

void TfrmQuarvelMain::actSetColorsExecute() {
  TfrmSetColors dialog(*ini_, this);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // The dialog previews the theme on the whole application; the views follow the palette.
  dark_ = IsDarkPalette(palette());
  if (accepted) {
    uitheme_ = dialog.UITheme();
    const TreemapColorSettings colors = dialog.Colors();
    // A new colorizer replaces the shared one. It is built from the accepted colors and the
    // current top twelve extensions; holders of the old shared_ptr keep theirs.
    colorizer_ = std::make_shared<FileColorizer>(colors.tm_pallete, colors.bColorBySize,
                                                 ext_stats_.ExtSizesTop12,
                                                 BuildFixedExtColors(colors.tm_fileextensions));
    treemap_->SetColors(colors, ext_stats_.ExtSizesTop12);
    types_model_->RefreshLookups();
  }
  RepaintViews();
}

}  // namespace quarvel

namespace quarvel {

void TfrmQuarvelMain::actTweaksExecute() {
  TweakSettings current = LoadTweakSettings(*ini_);
  TfrmTweaks dialog(*ini_, current, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const TweakSettings tweaks = dialog.Values();
  // Applied at once: the views' rows, the figures and the next scan follow.
  enable_drag_drop_ = tweaks.enable_drag_drop;
  enable_double_click_open_ = tweaks.enable_double_click_open;
  // The monitoring and gradient flags are stored as 1 or 0 rather than as bool.
  monitor_file_system_ = tweaks.monitor_file_system ? 1 : 0;
  show_max_modified_date_ = tweaks.show_max_modified_date;
  show_horizontal_lines_ = tweaks.tree_horizontal_lines;
  alt_row_colors_ = tweaks.tree_alt_row_colors;
  gradient_enabled_ = tweaks.gradient_enabled ? 1 : 0;
  cross_file_systems_ = tweaks.cross_file_systems;
  // size_format_ is shared by every view. The new decimals take effect through the SetDisplayUnit
  // call below, which also saves the settings.
  size_format_.decimals = tweaks.tree_decimals;
  vst->SetAlternateRowColors(alt_row_colors_ > 0);
  vstExt->setAlternatingRowColors(alt_row_colors_ > 0);
  SetDisplayUnit(size_format_.unit);  // re-formats every figure with the new decimals
  ApplyTreemapOptions();
  ApplyDragDropSetting();
  StartFolderMonitors();  // stops them first; starts none while monitoring is off
}

}  // namespace quarvel
