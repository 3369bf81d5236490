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
#include "gui/dialogs/colors_dialog.h"
#include "gui/dialogs/language_dialog.h"
#include "gui/dialogs/treemap_export_dialog.h"
#include "gui/dialogs/tweaks_dialog.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/system/qt_text.h"
#include "gui/system/theme.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"
#include "gui/window/shortcut_text.h"
#include "gui/window/update_bar.h"

namespace quarvel {

// Creates one QAction per kActionTable entry, stores it in actions_ by its Act value, then
// connects triggered for the entries that have handlers here.
void TfrmQuarvelMain::CreateActions() {
  for (const ActionEntry& entry : kActionTable) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(entry.name));
    QList<QKeySequence> keys;
    // Key_unknown marks an unused shortcut slot, so an entry with neither key gets an empty list.
    for (QKeyCombination key : {entry.shortcut, entry.second_shortcut}) {
      if (key.key() != Qt::Key_unknown) keys << QKeySequence(key);
    }
    action->setShortcuts(keys);
    // With Qt::WidgetShortcut, the keys only fire while a widget the action is added to has focus,
    // not anywhere in the window.
    if ((entry.flags & kActViewShortcut) != 0) action->setShortcutContext(Qt::WidgetShortcut);
    action->setCheckable((entry.flags & kActCheckable) != 0);
    action->setChecked((entry.flags & kActChecked) != 0);
    // The actions are added to the window itself as well as to menus, because a shortcut only
    // works on an action that belongs to a visible widget.
    addAction(action);  // shortcuts work while the menus are closed
    actions_[static_cast<size_t>(entry.act)] = action;
  }

  // The handler may be a lambda or a member function pointer; connect accepts both.
  auto on = [this](Act act, auto handler) { connect(A(act), &QAction::triggered, this, handler); };
  // The menu or shortcut scan runs as a rescan, unlike the button path that SelectSourceKind uses.
  on(Act::kScan, [this] { actScanExecute(ScanTrigger::kRescan); });
  on(Act::kSelectFolder, [this] { SelectSourceKind(kSourceKindSelectFolder); });
  on(Act::kSelectCsv, [this] { SelectSourceKind(kSourceKindCsvFile); });
  on(Act::kSelectMft, [this] { SelectSourceKind(kSourceKindMftFile); });
  on(Act::kSelectMultiple, [this] { SelectSourceKind(kSourceKindSelectMultiple); });
  on(Act::kExport, &TfrmQuarvelMain::actExportExecute);
  on(Act::kExportFileTypes, &TfrmQuarvelMain::actExportFileTypesExecute);
  on(Act::kExportTreemap, &TfrmQuarvelMain::actExportTreemapExecute);
  on(Act::kCompareEarlier, &TfrmQuarvelMain::actCompareEarlierExecute);
  on(Act::kClearComparison, &TfrmQuarvelMain::ClearComparison);
  on(Act::kExit, [this] { close(); });
  on(Act::kSelectParent, &TfrmQuarvelMain::actSelectParentExecute);
  on(Act::kReselectChild, &TfrmQuarvelMain::actReselectChildExecute);
  on(Act::kResetTreeExpansion, &TfrmQuarvelMain::actResetTreeExpansionExecute);

  display_units_ = new QActionGroup(this);
  // A QActionGroup is exclusive by default, so only one unit is checked at a time.
  for (size_t i = 0; i < kDisplayUnitActions.size(); ++i) {
    display_units_->addAction(A(kDisplayUnitActions[i]));
    // The position in kDisplayUnitActions becomes the DisplayUnit value, so entry 2 sets
    // DisplayUnit 2. The list order must match the enum.
    on(kDisplayUnitActions[i], [this, i] { SetDisplayUnit(static_cast<DisplayUnit>(i)); });
  }

  on(Act::kShowTreemap, &TfrmQuarvelMain::actShowTreemapExecute);
  on(Act::kShowFileTypes, &TfrmQuarvelMain::actShowFileTypesExecute);
  on(Act::kFilterScanResults, &TfrmQuarvelMain::actFilterScanResultsExecute);
  on(Act::kApplyFilter, &TfrmQuarvelMain::actApplyFilterExecute);
  for (Act option : {Act::kShowAllocatedSize, Act::kShowFreeSpace, Act::kShowTreemapFilenames}) {
    // These three options share one handler: apply to the treemap, store the settings, and write
    // the ini only while storage is active.
    on(option, [this] {
      ApplyTreemapOptions();
      SaveSettings();
      if (storage_active_) ini_->Save();
    });
  }
  // Showing changes is only passed on to the treemap; nothing is saved here.
  on(Act::kShowTreemapChanges,
     [this] { treemap_->SetShowChanges(A(Act::kShowTreemapChanges)->isChecked()); });
  on(Act::kZoom, [this] { treemap_->Zoom(); });
  on(Act::kUnzoom, [this] { treemap_->Unzoom(); });
  on(Act::kSetColors, &TfrmQuarvelMain::actSetColorsExecute);
  on(Act::kTweaks, &TfrmQuarvelMain::actTweaksExecute);
  on(Act::kScanHistory, &TfrmQuarvelMain::actScanHistoryExecute);
  on(Act::kLanguage, &TfrmQuarvelMain::actLanguageExecute);
  on(Act::kResetConfig, &TfrmQuarvelMain::actResetConfigExecute);

  // The commands that need a result, or a zoom or a selection to undo, wait for one.
  for (const ActionEntry& entry : kActionTable) {
    // These actions are enabled elsewhere once a result, zoom or selection exists.
    if ((entry.flags & kActDisabledAtStart) != 0) A(entry.act)->setEnabled(false);
  }
}

void TfrmQuarvelMain::CreateMenus() {
  // Each menu is a list of groups with a separator between them.
  auto add = [this](QMenu* menu, std::initializer_list<std::initializer_list<Act>> groups) {
    // For three groups this adds two separators, with none before the first group.
    bool first = true;
    for (const auto& group : groups) {
      if (!first) menu->addSeparator();
      first = false;
      for (Act act : group) menu->addAction(A(act));
    }
  };
  // Menu titles start empty; DoFormLocalisation sets them, so a language change can retitle them.
  File1 = menuBar()->addMenu(QString());
  File1->setObjectName(QStringLiteral("File1"));
  add(File1, {{Act::kScan, Act::kSelectFolder, Act::kSelectMultiple, Act::kSelectMft,
               Act::kSelectCsv, Act::kScanHistory},
              {Act::kExport, Act::kExportFileTypes, Act::kExportVisible, Act::kExportTreemap,
               Act::kDumpMft},
              {Act::kCompareEarlier, Act::kClearComparison},
              {Act::kNewInstance, Act::kExit}});
  Tree1 = menuBar()->addMenu(QString());
  Tree1->setObjectName(QStringLiteral("Tree1"));
  add(Tree1,
      {{Act::kSelectParent, Act::kReselectChild, Act::kResetTreeExpansion},
       {Act::kOpen, Act::kCopyPath, Act::kExplorerHere, Act::kCommandPromptHere, Act::kProperties},
       {Act::kCopy, Act::kCut, Act::kDeleteRecycle, Act::kDeleteNoRecycle}});
  Options1 = menuBar()->addMenu(QString());
  Options1->setObjectName(QStringLiteral("Options1"));
  add(Options1, {{Act::kDisplayDynamic, Act::kDisplayBytes, Act::kDisplayKb, Act::kDisplayMb,
                  Act::kDisplayGb, Act::kDisplayTb},
                 {Act::kShowTreemap, Act::kShowFileTypes, Act::kFilterScanResults},
                 {Act::kAutoScan, Act::kShowAllocatedSize, Act::kShowFreeSpace,
                  Act::kShowTreemapFilenames, Act::kShowTreemapChanges, Act::kZoom, Act::kUnzoom},
                 {Act::kSetColors, Act::kTweaks, Act::kLanguage},
                 {Act::kWindowsContextMenu, Act::kRunAsAdmin, Act::kCheckForUpdates,
                  Act::kCheckForUpdatesNow},
                 {Act::kResetConfig}});
  // The tree's popup reuses the same QAction objects, so check states and enabling stay in step
  // with the Options menu.
  puTreeOptions = new QMenu(this);
  puTreeOptions->setObjectName(QStringLiteral("puTreeOptions"));
  add(puTreeOptions, {{Act::kShowTreemap, Act::kShowAllocatedSize, Act::kShowFreeSpace,
                       Act::kShowTreemapFilenames, Act::kShowTreemapChanges},
                      {Act::kZoom, Act::kUnzoom},
                      {Act::kSetColors, Act::kExportTreemap}});
}

// Sets every translated text on the window. It runs again after a language change, and
// refreshsources also rebuilds the source list.
void TfrmQuarvelMain::DoFormLocalisation(bool refreshsources) {
  // The status lines' texts are their accessible names, so a screen reader reads what they
  // say; what each line is goes into the description.
  lblStatus->setAccessibleDescription(Tr("Status"));
  sbTreeSelection->setAccessibleDescription(Tr("Selection"));
  sbTreePath->setAccessibleDescription(Tr("Path under the mouse"));
  for (const ActionEntry& entry : kActionTable) {
    QString text = Tr(entry.caption);
    // The dots are appended after translation, so catalogue entries never carry them.
    if ((entry.flags & kActOpensDialog) != 0) text += QStringLiteral("...");
    SetActionCaption(A(entry.act), text);
  }
  // A catalogue without its own "TB" caption borrows the form of its "GB" caption.
  QAction* tb = A(Act::kDisplayTb);
  const QString gb = Tr("Display GB values");
  // _() returns its key unchanged when there is no translation. The English "Display GB values"
  // then yields "Display TB values", and a translated GB caption containing "GB" gets its TB form
  // the same way.
  if (_("Display TB values") == "Display TB values" && gb.contains(QLatin1String("GB"))) {
    tb->setText(QString(gb).replace(QLatin1String("GB"), QLatin1String("TB")));
  }
  // This replaces the caption the loop above gave the language action.
  A(Act::kLanguage)->setText(ToQString(LanguageActionCaption(start_.current_language)));
  File1->setTitle(Tr("&File"));
  Tree1->setTitle(Tr("&Tree"));
  Options1->setTitle(Tr("&Options"));

  lblSelect->setText(Tr("&Source:"));
  btnScan->setText(Tr("Scan"));
  btnCancel->setText(Tr("取消"));
  lblTotal_Space->setText(Tr("Total:"));
  lblSpace_Used->setText(Tr("Used:"));
  lblSpace_Free->setText(Tr("Free:"));
  for (QLabel* figure : {lblDrive, lblDriveSerial, lblTotalSpace, lblSpaceUsed, lblSpaceUsedPerc,
                         lblSpaceFree, lblSpaceFreePerc}) {
    // actLanguageExecute calls UpdateSourceInfo after this, which can fill the figures in again.
    figure->setText(Tr("n/a"));
  }
  PageControl1->setTabText(0, Tr("&Tree"));
  PageControl1->setTabText(1, Tr("File View"));
  PageControl1->setTabText(2, Tr("About"));
  // __DATE__ pads a one-digit day with a space, so simplified() collapses the double space before
  // parsing with "MMM d yyyy".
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
  // The filter button's tooltip is taken from the action text translated in the loop above, so it
  // must come after it.
  sbFilter->setToolTip(A(Act::kFilterScanResults)->text());

  // Controls without a visible caption of their own carry one for assistive tools.
  cbDrive->setAccessibleName(Tr("Source"));
  // The accessible names copy the texts set above, so they follow the language too.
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
  // The tree model is told to refetch its captions by emitting its header signal from here.
  emit tree_model_->headerDataChanged(Qt::Horizontal, 0, kTreeColumnCount - 1);
  types_model_->Retranslate();
  edFilterInclude->Retranslate();
  edFilterExclude->Retranslate();
  // Only a caller that passes true rebuilds the source combo box.
  if (refreshsources) RefreshDriveList();
}

void TfrmQuarvelMain::SelectSourceKind(SourceEntryKind kind) {
  // Ignored during a scan. The first entry of the kind is chosen and scanned; nothing happens when
  // no entry has that kind.
  if (ScanInProgress()) return;
  for (int i = 0; i < cbDrive->count(); ++i) {
    if (EntryKindAt(i) == kind) {
      cbDrive->setCurrentIndex(i);
      actScanExecute(ScanTrigger::kButton);
      return;
    }
  }
}

// One size_format_ is handed to every model and view, so all figures change unit together before
// the repaint and the save.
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
  // The flag tells ResetExpansion whether the tree has exactly one top-level row; the treemap zoom
  // is reset as well.
  vst->ResetExpansion(tree_model_->rowCount() == 1);
  treemap_->ResetZoom();
}

void TfrmQuarvelMain::actShowFileTypesExecute() {
  // The panel follows the action's check state, and the types are only recomputed when it is shown
  // and no scan is running.
  panExt->setVisible(A(Act::kShowFileTypes)->isChecked());
  if (!panExt->isHidden() && !ScanInProgress()) RefreshFileTypes();
  SaveSettings();
  if (storage_active_) ini_->Save();
}

void TfrmQuarvelMain::actLanguageExecute() {
  TfrmSelectLanguage dialog(this);
  dialog.SetupLanguages(start_.current_language, DefaultLocaleFolder());
  if (dialog.exec() != QDialog::Accepted) return;
  start_.current_language = dialog.SelectedLanguageCode();
  // The translation must switch before DoFormLocalisation, so Tr returns texts in the new
  // language.
  SetTranslationLanguage(DefaultLocaleFolder(), start_.current_language);
  DoFormLocalisation(true);
  UpdateSourceInfo();
  SaveSettings();
  if (storage_active_) ini_->Save();
  RepaintViews();
}

// Asks first, then deletes the settings file and restarts.
void TfrmQuarvelMain::actResetConfigExecute() {
  if (MessageDlg(Tr("将配置重置为默认值") + "?", QMessageBox::Question,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  std::remove(ini_->path().c_str());
  // Every save in these handlers is guarded by storage_active_, so clearing it keeps them from
  // writing the settings file back.
  storage_active_ = false;
  restart_();
  close();
}

}  // namespace quarvel

namespace quarvel {

void TfrmQuarvelMain::actExportTreemapExecute() {
  // There is nothing to draw with an empty tree or while a scan is running.
  if (tree_model_->rowCount() == 0 || ScanInProgress()) return;
  TreemapExportScene scene;
  scene.model = &tree_model_->Tree();
  scene.sources = LoadedSources();
  scene.disk_sizes = ds;
  // A zoom root is passed only while zoomed, so the export covers what the view shows.
  if (treemap_->IsZoomed()) scene.zoom_root = tree_model_->NodeData(treemap_->ZoomRoot());
  // The colours are read from the ini again rather than taken from the treemap.
  scene.colors = LoadTreemapColors(*ini_);
  scene.ext_sizes_top12 = ext_stats_.ExtSizesTop12;
  scene.size_format = size_format_;
  scene.show_allocated = A(Act::kShowAllocatedSize)->isChecked();
  scene.show_free_space = A(Act::kShowFreeSpace)->isChecked();
  scene.show_labels = A(Act::kShowTreemapFilenames)->isChecked();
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
    // The colorizer is rebuilt from the accepted palette, the colour-by-size flag, the top twelve
    // extension sizes and the fixed extension colours.
    colorizer_ = std::make_shared<FileColorizer>(colors.tm_pallete, colors.bColorBySize,
                                                 ext_stats_.ExtSizesTop12,
                                                 BuildFixedExtColors(colors.tm_fileextensions));
    treemap_->SetColors(colors, ext_stats_.ExtSizesTop12);
    // The swatches come from the lookup, so the types table must repaint with the new colours.
    types_model_->RefreshLookups();
  }
  RepaintViews();
}

}  // namespace quarvel

namespace quarvel {

void TfrmQuarvelMain::actTweaksExecute() {
  // The dialog starts from the stored tweak settings, not from the window's current fields.
  TweakSettings current = LoadTweakSettings(*ini_);
  TfrmTweaks dialog(*ini_, current, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const TweakSettings tweaks = dialog.Values();
  // Applied at once: the views' rows, the figures and the next scan follow.
  enable_drag_drop_ = tweaks.enable_drag_drop;
  enable_double_click_open_ = tweaks.enable_double_click_open;
  monitor_file_system_ = tweaks.monitor_file_system ? 1 : 0;
  show_max_modified_date_ = tweaks.show_max_modified_date;
  show_horizontal_lines_ = tweaks.tree_horizontal_lines;
  alt_row_colors_ = tweaks.tree_alt_row_colors;
  gradient_enabled_ = tweaks.gradient_enabled ? 1 : 0;
  cross_file_systems_ = tweaks.cross_file_systems;
  history_limits_ = HistoryLimitsOf(tweaks);
  size_format_.decimals = tweaks.tree_decimals;
  // The theme is set up again only when the classic choice changes, and that call also decides
  // dark_.
  if (tweaks.use_classic_theme != ClassicThemeInUse()) {
    dark_ = SetupQuarvelTheme(uitheme_, tweaks.use_classic_theme);
  }
  ApplyRowLook();
  SetDisplayUnit(size_format_.unit);  // re-formats every figure with the new decimals
  ApplyTreemapOptions();
  ApplyDragDropSetting();
  StartFolderMonitors();  // stops them first; starts none while monitoring is off
}

}  // namespace quarvel
