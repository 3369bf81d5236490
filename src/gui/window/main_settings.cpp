// Restoring and saving the window's settings in the INI file, in the order the program has
// always used, so a file written by one version reads the same in the next. Sizes are kept
// at 96 dpi: Qt's device-independent pixels are exactly that unit.
#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>

#include "core/app/command_line.h"
#include "core/app/settings.h"
#include "core/app/tweak_settings.h"
#include "core/i18n/translate.h"
#include "core/views/file_list.h"
#include "core/views/file_types.h"
#include "core/views/folder_tree_model.h"
#include "core/views/format.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/system/qt_text.h"
#include "gui/system/result_tree_view.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

// Component properties stored under "<component>_<property>" as TRUE/FALSE.
constexpr Act kCheckedActions[] = {
    Act::kDisplayBytes,      Act::kDisplayKb,      Act::kDisplayMb,     Act::kDisplayGb,
    Act::kDisplayTb,         Act::kDisplayDynamic, Act::kRunAsAdmin,    Act::kCheckForUpdates,
    Act::kShowAllocatedSize, Act::kAutoScan,       Act::kShowFreeSpace, Act::kShowTreemapFilenames};

// The settings key of a checkable action's state: its object name and "_Checked".
std::string CheckedKey(Act act) {
  // The name comes from the action's entry, so renaming an action's object name moves its stored
  // state to a new key and the old value is no longer read.
  return std::string(EntryOf(act).name) + "_Checked";
}

// A stored flag that is on only when it is exactly 1.
int OnlyWhenOne(int64_t value) {
  // Any other stored number, such as 2 or -1, reads as 0; used where only an exact 1 turns a
  // feature on.
  return value == 1 ? 1 : 0;
}

}  // namespace

QSize TfrmQuarvelMain::DefaultWindowSize() const {
  // Room for every column of the tree beside the file types where the screen has it, the
  // design size of 1100 x 720 otherwise, never more than the screen.
  const QSize available = screen()->availableGeometry().size();
  // Example on a 1920 x 1040 work area: 9/10 of 1920 is 1728, raised to at least 1100 and capped
  // at 1440, giving 1440, and the height 936 is capped at 900. On 1280 x 680 the width is 1152,
  // and the height, raised to 720 by the floor, is then cut to the screen's 680.
  const int width = std::min({1440, std::max(1100, available.width() * 9 / 10), available.width()});
  const int height =
      std::min({900, std::max(720, available.height() * 9 / 10), available.height()});
  return {width, height};
}

// Reads each column's width and visual position from "<prefix><n>width" and "<prefix><n>pos",
// falling back to the header's current values, so a missing key leaves that column as it is. The
// view is cast to QTreeView without a check, and columns 0 to count-1 are read.
void TfrmQuarvelMain::ApplyColumnLayout(QWidget* view, const char* prefix, int count) {
  QHeaderView* header = static_cast<QTreeView*>(view)->header();
  // Positions are applied in the order of their stored values, so each lands where stored.
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < count; ++i) {
    const std::string key = std::string(prefix) + std::to_string(i);
    int width =
        static_cast<int>(ini_->ReadInteger(kMainSection, key + "width", header->sectionSize(i)));
    // Widths outside 1..4999 are ignored and the column keeps its current width.
    if (width > 0 && width < 5000) header->resizeSection(i, width);
    positions.emplace_back(
        static_cast<int>(ini_->ReadInteger(kMainSection, key + "pos", header->visualIndex(i))), i);
  }
  // Sorting by stored position (ties by logical index) and moving in ascending order keeps later
  // moves from pushing an earlier column off its place. Example: stored positions col0=2, col1=0,
  // col2=1 move logical 1 to 0, logical 2 to 1, then logical 0 to 2, giving visual order 1, 2, 0.
  std::sort(positions.begin(), positions.end());
  for (const auto& [position, logical] : positions) {
    // Out-of-range positions are skipped, leaving that column where earlier moves put it.
    if (position >= 0 && position < count) {
      header->moveSection(header->visualIndex(logical), position);
    }
  }
}

// Writes the same keys ApplyColumnLayout reads, by logical index, so a saved layout comes back
// column for column.
void TfrmQuarvelMain::SaveColumnLayout(QWidget* view, const char* prefix, int count) {
  QHeaderView* header = static_cast<QTreeView*>(view)->header();
  for (int i = 0; i < count; ++i) {
    const std::string key = std::string(prefix) + std::to_string(i);
    ini_->WriteInteger(kMainSection, key + "width", header->sectionSize(i));
    ini_->WriteInteger(kMainSection, key + "pos", header->visualIndex(i));
  }
}

// Reads the INI file into the widgets and members in numbered steps; command-line options take
// precedence over stored values for the filters, the match mode and the sort orders. It needs the
// widgets built and the source list filled, since it touches every panel and list.
void TfrmQuarvelMain::RestoreSettings() {
  const CommandLineOptions* options = start_.options;
  // Tells a switch given at all, even with an empty value, from one that is absent; false when
  // there is no command line.
  auto has_switch = [&](const char* name) {
    return start_.command_line != nullptr && start_.command_line->HasSwitch(name);
  };
  // A sort order on the command line (a switch with an empty value counts as absent).
  const bool sortby_given = options != nullptr && !options->sortby.empty();
  const bool sortbyfiletypes_given = options != nullptr && !options->sortbyfiletypes.empty();
  // 1. Filter texts.
  edFilterInclude->SetText(ToQString(ini_->ReadString(kMainSection, "edFilterInclude_Text")));
  edFilterExclude->SetText(ToQString(ini_->ReadString(kMainSection, "edFilterExclude_Text")));
  // 3. Column layouts; the colour swatch column keeps its fixed width. Without stored widths
  // the columns get widths measured in the lists' font.
  tree_font_height_ =
      std::clamp(static_cast<int>(ini_->ReadInteger(kMainSection, "fontheight4", 12)), 11, 50);
  // The font height is clamped to 11..50 (default 12) and pushed to the lists before the default
  // column widths are measured, because those widths depend on the font.
  for (ResultTreeView* list : ResultLists()) list->SetTreeFontHeight(tree_font_height_);
  vst->FitDefaultColumnWidths();
  vstExt->FitDefaultColumnWidths();
  file_page_->FitDefaultColumnWidths();
  // Stored widths and positions then override the measured defaults; the file types table is read
  // with 7 columns.
  ApplyColumnLayout(vst, "col", kTreeColumnCount);
  ApplyColumnLayout(vstExt, "extcol", 7);
  vstExt->header()->resizeSection(kFtColSwatch, 25);
  // 4. The file list's own settings (columns, maximum, duplicate mode, match mode).
  file_page_->LoadSettings(*ini_, sortby_given);
  // 5. Active page.
  int page = static_cast<int>(ini_->ReadInteger(kMainSection, "pageindex", 0));
  // Only the three tabs (tree, files, about) are valid; any other stored value leaves the current
  // tab.
  if (page >= 0 && page <= 2) PageControl1->setCurrentIndex(page);
  // 6. Panels and the filter option; filters on the command line switch it on.
  const bool show_types = ini_->ReadBool(kMainSection, "showfiletypes", true);
  A(Act::kShowFileTypes)->setChecked(show_types);
  panExt->setVisible(show_types);
  const bool show_treemap = ini_->ReadBool(kMainSection, "showtreemap", true);
  A(Act::kShowTreemap)->setChecked(show_treemap);
  panTreemap->setVisible(show_treemap);
  bool filter_on = ini_->ReadBool(kMainSection, "filterscanresults", false);
  // Either filter switch turns filtering on and replaces both stored texts with the options'
  // values.
  if (options != nullptr && (has_switch("filter") || has_switch("filterexclude"))) {
    filter_on = true;
    edFilterInclude->SetText(ToQString(options->filter));
    edFilterExclude->SetText(ToQString(options->filterexclude));
  }
  A(Act::kFilterScanResults)->setChecked(filter_on);
  // 7. Match modes; the command line's filterfullpath wins.
  bool match_path = ini_->ReadBool(kMainSection, "rbMatchPathFilter_Checked", true);
  // filterfullpathflag replaces the stored choice only when that switch is present; both radio
  // buttons are set so that exactly one ends up checked.
  if (options != nullptr && has_switch("filterfullpath")) match_path = options->filterfullpathflag;
  rbMatchPathFilter->setChecked(match_path);
  rbMatchFilenameFilter->setChecked(!match_path);
  // The filter panel's visibility follows the filter state decided above.
  panFilter->setVisible(filter_on);
  // 9. Tweaks, normalised and written back at once.
  show_horizontal_lines_ =
      static_cast<int>(ini_->ReadInteger(kMainSection, "showhorizontallines", 0));
  alt_row_colors_ = static_cast<int>(ini_->ReadInteger(kMainSection, "altrowcolors", 0));
  size_format_.decimals =
      ClampTreeDecimals(static_cast<int>(ini_->ReadInteger(kMainSection, "decimalplaces", 1)));
  // Through OnlyWhenOne any value but 1 means off here; MonitorFileSystemForChanges below is the
  // reverse, any value but 0 meaning on, and ShowMaxModifiedDate is on only for 1.
  enable_drag_drop_ = OnlyWhenOne(ini_->ReadInteger(kMainSection, "enabledragdrop", 1)) == 1;
  enable_double_click_open_ =
      OnlyWhenOne(ini_->ReadInteger(kMainSection, "enabledoubleclickopen", 1)) == 1;
  tree_font_height_ =
      std::clamp(static_cast<int>(ini_->ReadInteger(kMainSection, "fontheight4", 12)), 11, 50);
  show_max_modified_date_ = ini_->ReadInteger(kMainSection, "ShowMaxModifiedDate", 1) == 1;
  monitor_file_system_ =
      ini_->ReadInteger(kMainSection, "MonitorFileSystemForChanges", 1) == 0 ? 0 : 1;
  gradient_enabled_ = OnlyWhenOne(ini_->ReadInteger(kMainSection, "GradientEnabled", 1));
  cross_file_systems_ = ini_->ReadInteger(kMainSection, "CrossFileSystems", 0) == 1;
  // The history limits come from the tweak settings in the same file.
  history_limits_ = HistoryLimitsOf(LoadTweakSettings(*ini_));
  // Writing the normalised values back at once replaces hand-edited values in the file, so
  // enabledragdrop=2, for example, is stored as 0.
  WriteNormalisedSettings();
  // Display unit.
  for (Act act : kCheckedActions) {
    QAction* action = A(act);
    // Each checkable action keeps its current state when its key is missing.
    action->setChecked(ini_->ReadBool(kMainSection, CheckedKey(act), action->isChecked()));
  }
  QAction* unit = display_units_->checkedAction();
  const QList<QAction*> units = display_units_->actions();
  // The unit is the position of the checked action within display_units_, or 0 when none is
  // checked. The same format then goes to the tree, the file types and the file list so all three
  // show sizes alike.
  size_format_.unit = static_cast<DisplayUnit>(unit == nullptr ? 0 : units.indexOf(unit));
  tree_model_->SetSizeFormat(size_format_);
  types_model_->SetSizeFormat(size_format_);
  file_page_->SetSizeFormat(size_format_);
  // 10. Fonts, grid lines, row colours and the window size.
  ApplyRowLook();
  const QSize first_start = DefaultWindowSize();
  const int width =
      static_cast<int>(ini_->ReadInteger(kMainSection, "FormWidth", first_start.width()));
  const int height =
      static_cast<int>(ini_->ReadInteger(kMainSection, "FormHeight", first_start.height()));
  // Stored sizes are clamped to 400..10000 wide and 300..10000 high; without stored keys
  // DefaultWindowSize is used.
  resize(std::clamp(width, 400, 10000), std::clamp(height, 300, 10000));
  // The position is restored only when it was stored; otherwise the window keeps its default
  // placement.
  if (ini_->HasKey(kMainSection, "WindowLeft")) {
    move(static_cast<int>(ini_->ReadInteger(kMainSection, "WindowLeft", 0)),
         static_cast<int>(ini_->ReadInteger(kMainSection, "WindowTop", 0)));
  }
  if (ini_->ReadBool(kMainSection, "WindowMaximized", false)) setWindowState(Qt::WindowMaximized);
  const int ext_width = static_cast<int>(ini_->ReadInteger(kMainSection, "panExt_Width", 488));
  // The splitters are sized from the window's current width and height, so this follows resize.
  // The side pane gets its stored size and the tree the rest, at least 200 wide or 150 high: width
  // 1440 with panExt_Width 488 gives {952, 488}.
  splitExt->setSizes({std::max(200, this->width() - ext_width), ext_width});
  const int treemap_height =
      static_cast<int>(ini_->ReadInteger(kMainSection, "panTreemap_Height", 223));
  splitTreemap->setSizes({std::max(150, this->height() - treemap_height), treemap_height});
  // The treemap picks up the option actions restored in the loop above and the current size
  // format.
  ApplyTreemapOptions();
  // 12. Sort columns: only the size columns are remembered, and switches override them.
  const int sort_column =
      static_cast<int>(ini_->ReadInteger(kMainSection, "vst_header_SortColumn", -1));
  // A command-line sort applies to both the tree and the file list; a value with no mapping for
  // one view leaves that view's sort unchanged.
  if (sortby_given) {
    if (const auto tree_sort = WindowTreeSortFor(options->sortbyint)) {
      tree_model_->SetSort(*tree_sort);
    }
    if (const auto list_sort = WindowFileListSortFor(options->sortbyint)) {
      file_page_->SetSort(*list_sort);
    }
  } else if (sort_column == kColSize || sort_column == kColAllocated) {
    tree_model_->SetSort(TreeSort{sort_column, true});
  }
  const int ext_sort =
      static_cast<int>(ini_->ReadInteger(kMainSection, "vstext_header_SortColumn", -1));
  if (sortbyfiletypes_given) {
    if (const auto types_sort = WindowFileTypeSortFor(options->sortbyfiletypesint)) {
      types_model_->SetSort(*types_sort);
    }
  } else if (ext_sort == kFtColSize || ext_sort == kFtColAllocated) {
    types_model_->SetSort(FileTypeSort{ext_sort, true});
  }
  // The context menu option defaults to on except in portable mode.
  A(Act::kWindowsContextMenu)
      ->setChecked(
          ini_->ReadBool(kMainSection, "actWindowsContextMenu_Checked", !start_.portable_mode));
  // The drag-and-drop and warning-panel settings are applied last, from the values read above.
  ApplyDragDropSetting();
  ApplyWarningPanelSetting();
}

// Writes the tweak values as RestoreSettings normalised them and saves the file at once; does
// nothing when storage is inactive. rowheight4 is derived as the tree font's height plus 7, e.g.
// 23 for a 16-pixel font, and the fontsize key is removed.
void TfrmQuarvelMain::WriteNormalisedSettings() {
  if (!storage_active_) return;
  ini_->WriteInteger(kMainSection, "enabledragdrop", enable_drag_drop_ ? 1 : 0);
  ini_->WriteInteger(kMainSection, "enabledoubleclickopen", enable_double_click_open_ ? 1 : 0);
  ini_->WriteInteger(kMainSection, "fontheight4", tree_font_height_);
  ini_->WriteInteger(kMainSection, "rowheight4", QFontMetrics(vst->font()).height() + 7);
  ini_->WriteInteger(kMainSection, "ShowMaxModifiedDate", show_max_modified_date_ ? 1 : 0);
  ini_->WriteInteger(kMainSection, "MonitorFileSystemForChanges", monitor_file_system_);
  ini_->WriteInteger(kMainSection, "showhorizontallines", show_horizontal_lines_);
  ini_->WriteInteger(kMainSection, "altrowcolors", alt_row_colors_);
  ini_->WriteInteger(kMainSection, "decimalplaces", size_format_.decimals);
  ini_->WriteInteger(kMainSection, "GradientEnabled", gradient_enabled_);
  ini_->DeleteKey(kMainSection, "fontsize");
  ini_->Save();
}

// Writes the window state under the keys RestoreSettings reads, but does not call Save, so callers
// such as closeEvent save the file after it. Does nothing while storage is inactive.
void TfrmQuarvelMain::SaveSettings() {
  if (!storage_active_) return;
  // The filter texts are saved as shown, including texts that came from the command line.
  ini_->WriteString(kMainSection, "edFilterInclude_Text", edFilterInclude->Text().toStdString());
  ini_->WriteString(kMainSection, "edFilterExclude_Text", edFilterExclude->Text().toStdString());
  SaveColumnLayout(vst, "col", kTreeColumnCount);
  SaveColumnLayout(vstExt, "extcol", 7);
  file_page_->SaveSettings(*ini_);
  const int page = PageControl1->currentIndex();
  // pageindex is written only for the three known tabs.
  if (page >= 0 && page <= 2) ini_->WriteInteger(kMainSection, "pageindex", page);
  ini_->WriteString(kMainSection, "language", start_.current_language);
  ini_->WriteBool(kMainSection, "showtreemap", A(Act::kShowTreemap)->isChecked());
  ini_->WriteBool(kMainSection, "showfiletypes", A(Act::kShowFileTypes)->isChecked());
  ini_->WriteBool(kMainSection, "filterscanresults", A(Act::kFilterScanResults)->isChecked());
  // A minimised or maximised window stores its normal size.
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  ini_->WriteInteger(kMainSection, "FormWidth", normal.width());
  ini_->WriteInteger(kMainSection, "FormHeight", normal.height());
  ini_->WriteInteger(kMainSection, "WindowLeft", normal.x());
  ini_->WriteInteger(kMainSection, "WindowTop", normal.y());
  // Maximised is stored apart from the geometry, so a start restores the normal size first and
  // then maximises.
  ini_->WriteBool(kMainSection, "WindowMaximized", isMaximized());
  // A hidden pane's size is not written, so the file types or treemap keep their last stored width
  // or height for when they are shown again.
  if (splitExt->sizes().size() == 2 && panExt->isVisible()) {
    ini_->WriteInteger(kMainSection, "panExt_Width", splitExt->sizes()[1]);
  }
  if (splitTreemap->sizes().size() == 2 && panTreemap->isVisible()) {
    ini_->WriteInteger(kMainSection, "panTreemap_Height", splitTreemap->sizes()[1]);
  }
  ini_->WriteBool(kMainSection, "actWindowsContextMenu_Checked",
                  A(Act::kWindowsContextMenu)->isChecked());
  ini_->WriteBool(kMainSection, "rbMatchPathFilter_Checked", rbMatchPathFilter->isChecked());
  // Each checkable action is written under the key CheckedKey gives RestoreSettings.
  for (Act act : kCheckedActions) {
    ini_->WriteBool(kMainSection, CheckedKey(act), A(act)->isChecked());
  }
  const TreeSort sort = tree_model_->Sort();
  // Only size and allocated-size sorts are kept; any other sort deletes the key, so the next start
  // keeps the model's own sort.
  if (sort.column == kColSize || sort.column == kColAllocated) {
    ini_->WriteString(kMainSection, "vst_header_SortColumn", std::to_string(sort.column));
  } else {
    ini_->DeleteKey(kMainSection, "vst_header_SortColumn");
  }
  const FileTypeSort ext_sort = types_model_->Sort();
  if (ext_sort.column == kFtColSize || ext_sort.column == kFtColAllocated) {
    ini_->WriteString(kMainSection, "vstext_header_SortColumn", std::to_string(ext_sort.column));
  } else {
    ini_->DeleteKey(kMainSection, "vstext_header_SortColumn");
  }
  // The histories go last; they erase and rewrite their own section.
  SaveHistories();
}

// Each filter box's history is a count key plus items numbered from 1; at most 100 are read
// whatever the count says, and a count of 0 or less gives an empty list.
void TfrmQuarvelMain::LoadHistories() {
  auto load = [this](const char* count_key, const char* item_key) {
    QStringList items;
    const int64_t count = ini_->ReadInteger(kHistorySection, count_key, 0);
    for (int64_t n = 1; n <= count && n <= 100; ++n) {
      items << ToQString(ini_->ReadString(kHistorySection, item_key + std::to_string(n)));
    }
    return items;
  };
  edFilterInclude->SetItems(load("numitemsFI", "searchFI"));
  edFilterExclude->SetItems(load("numitemsFE", "searchFE"));
}

// The whole section is erased first so entries beyond a shorter list do not survive. The file page
// writes its search history into the same section after the erase and before the two filter
// histories. Does not save the file.
void TfrmQuarvelMain::SaveHistories() {
  if (!storage_active_) return;
  ini_->EraseSection(kHistorySection);
  auto save = [this](const QStringList& items, const char* count_key, const char* item_key) {
    ini_->WriteInteger(kHistorySection, count_key, items.size());
    for (qsizetype n = 0; n < items.size(); ++n) {
      ini_->WriteString(kHistorySection, item_key + std::to_string(n + 1), items[n].toStdString());
    }
  };
  file_page_->SaveSearchHistory(*ini_);
  save(edFilterInclude->Items(), "numitemsFI", "searchFI");
  save(edFilterExclude->Items(), "numitemsFE", "searchFE");
}

}  // namespace quarvel
