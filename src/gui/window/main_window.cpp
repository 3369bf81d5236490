/*
 * Builds and runs the main window: the constructor loads the INI file, sets the theme, creates the
 * scan session and connects its signals, then builds actions, widgets, menus and helpers before
 * filling the source list and restoring settings. The tree page holds the folder tree and file
 * types side by side above the treemap, with the file search and about pages as further tabs. The
 * three result lists share one font height and row look, and the treemap, file page and window
 * share the session that owns the scanned records. The destructor takes things down in a fixed
 * order so no child calls back into a half-destroyed window.
 */
#include "gui/window/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app/settings.h"
#include "core/app/tweak_settings.h"
#include "core/i18n/translate.h"
#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/treemap/colors.h"
#include "core/views/tree_select.h"
#include "gui/dialogs/select_multiple_dialog.h"
#include "gui/search/file_search_page.h"
#include "gui/search/filter_history_edit.h"
#include "gui/session/scan_controller.h"
#include "gui/system/file_icon_cache.h"
#include "gui/system/qt_text.h"
#include "gui/system/result_tree_view.h"
#include "gui/system/theme.h"
#include "gui/system/update_check.h"
#include "gui/tree/folder_tree_item_model.h"
#include "gui/tree/folder_tree_view.h"
#include "gui/treemap/treemap_view.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"
#include "gui/window/update_bar.h"
#include "gui/window/warning_panel.h"

namespace quarvel {
namespace {

// The tree page keeps this much height above the treemap when the splitter is dragged.
constexpr int kTreePageMinHeight = 90;

// Runs a command when a widget is double-clicked with the left button.
class DoubleClickFilter : public QObject {
 public:
  // Parented to the widget, so the filter is deleted together with it.
  DoubleClickFilter(QWidget* widget, std::function<void()> command)
      : QObject(widget), command_(std::move(command)) {
    widget->installEventFilter(this);
  }

  // Consumes only left-button double clicks, running the command; every other event passes on to
  // the widget unchanged.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
      return false;
    }
    command_();
    return true;
  }

 private:
  std::function<void()> command_;
};

}  // namespace

// Order matters: the settings file is loaded before the theme reads uitheme, actions exist before
// the layout binds buttons to them, and the source list is filled before RestoreSettings and
// UpdateSourceInfo read the selection.
TfrmQuarvelMain::TfrmQuarvelMain(const WindowStart& start, QWidget* parent)
    : QMainWindow(parent), start_(start) {
  setObjectName(QStringLiteral("frmQuarvelMain"));
  DebugLog("FormCreate");
  if (start_.command_line != nullptr && !start_.command_line->NonSwitchParams().empty()) {
    command_line_target_ = start_.command_line->NonSwitchParams().front();
  }
  // An empty ini_path falls back to the settings file located from the executable's folder.
  ini_ = std::make_unique<SettingsFile>(
      start_.ini_path.empty() ? GetIniFilePath(ExecutableDir()).path : start_.ini_path);
  ini_->Load();
  // Reset configuration starts the program again with the same target and switches.
  restart_ = [this] {
    QStringList arguments;
    // argv[0] is skipped; the other arguments are passed again, decoded as local 8-bit text.
    for (int i = 1; i < start_.argc; ++i) arguments << QString::fromLocal8Bit(start_.argv[i]);
    QProcess::startDetached(QString::fromStdString(ExecutablePath()), arguments);
  };
  DebugLog("Setup Theme");
  uitheme_ = static_cast<int>(ini_->ReadInteger(kMainSection, "uitheme", 0));
  // The classic theme as the settings file says, or as the start forced it.
  dark_ = SetupQuarvelTheme(uitheme_,
                            start_.use_classic_theme || LoadTweakSettings(*ini_).use_classic_theme);

  session_ = std::make_shared<ScanSession>();
  // The scan controller's progress, completion, withdrawal and preview signals are routed to the
  // window's handlers.
  connect(&session_->Scan(), &ScanController::progress, this, &TfrmQuarvelMain::ShowScanProgress);
  connect(&session_->Scan(), &ScanController::finished, this, &TfrmQuarvelMain::ScanFinished);
  connect(&session_->Scan(), &ScanController::withdrawn, this, &TfrmQuarvelMain::ScanWithdrawn);
  connect(&session_->Scan(), &ScanController::previewReady, this,
          &TfrmQuarvelMain::ShowScanPreview);
  // The icon cache is created before the layout, which hands it to the tree model, the file page
  // and the file types lookups.
  icons_ = new FileIconCache(this);

  CreateActions();
  BuildLayout();
  ConnectRowLook();
  // The views' own jobs over the records take their turns with the window's.
  treemap_->SetSession(session_);
  file_page_->SetSession(session_);
  // The select-multiple dialog lives as long as the window and keeps its ticks.
  select_multiple_ = new TfrmSelectMultiple(*ini_, this);
  CreateMenus();
  CreateFileOperations();
  CreateIntegration();
  CreateMonitoring();
  CreateElevation();
  DebugLog("EnableFilterControls");
  EnableFilterControls(true);
  // A failure in localisation is reported and construction goes on.
  try {
    DoFormLocalisation(false);
  } catch (const std::exception& e) {
    ShowError(Tr("DoFormLocalisation 错误: ") + QString::fromStdString(e.what()));
  }
  UpdateFilterState();
  // The window opens on the tree page; RestoreSettings may switch to the stored page.
  PageControl1->setCurrentWidget(tsTree);
  DebugLog("Get Drives");
  GetDrives();
  RestoreSettings();
  UpdateSourceInfo();
  // The daily update check runs with the restored check-for-updates option.
  update_checker_->CheckDaily(*ini_, A(Act::kCheckForUpdates)->isChecked());
}

TfrmQuarvelMain::~TfrmQuarvelMain() {
  // QWidget deletes the children only after the members below are gone, and while they go
  // they may still call into the window: a filter box that loses the focus saves its
  // history, the file types table asks for icons and descriptions. Cut those paths first.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
  // The file types lookups capture this and icons_, so they are cleared before either goes.
  types_model_->SetLookup({});
  // Device and folder monitoring stop before the session closes.
  if (device_watch_ != nullptr) device_watch_->Stop();
  StopFolderMonitors();
  // Jobs still running are asked to stop and waited for; their completions do not run, and
  // the jobs still waiting never start.
  session_->Close();
  // The views hold pointers into the records: detach them before the sources go (with the
  // session, once the last view that shares it is gone).
  treemap_->Clear();
  file_page_->Clear();
  tree_model_->Clear();
}

// True while the session's scan controller runs; the source combo ignores selections then.
bool TfrmQuarvelMain::ScanInProgress() const {
  return session_->Scan().Running();
}

// Linear search of actions_ by object name; nullptr when none matches.
QAction* TfrmQuarvelMain::Action(const QString& name) const {
  for (QAction* action : actions_) {
    if (action->objectName() == name) return action;
  }
  return nullptr;
}

QString TfrmQuarvelMain::StatusText() const {
  return lblStatus->text();
}

// The status bar is built first because the tree and treemap connections write to sbTreePath.
void TfrmQuarvelMain::BuildLayout() {
  BuildStatusBar();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->setSpacing(4);
  update_bar_ = new UpdateBar(central);
  layout->addWidget(update_bar_);
  panWarning = new WarningPanel(central);
  layout->addWidget(panWarning);
  layout->addWidget(BuildTopPanel());
  layout->addWidget(BuildInfoPanel());
  panFilter = BuildFilterPanel();
  // Hidden until RestoreSettings reads the filter option.
  panFilter->setVisible(false);
  layout->addWidget(panFilter);

  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  tsTree = BuildTreePage();
  file_page_ = new FileSearchPage(PageControl1);
  file_page_->SetIconCache(icons_);
  tsFiles = file_page_;
  tsFiles->setObjectName(QStringLiteral("tsFiles"));
  tsAbout = BuildAboutPage();
  // Tab indices 0, 1 and 2 are the tree, files and about pages; pageindex and the currentChanged
  // handler rely on that order.
  PageControl1->addTab(tsTree, QString());
  PageControl1->addTab(tsFiles, QString());
  PageControl1->addTab(tsAbout, QString());
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    // The files page is active only while shown; switching to any other tab deactivates it.
    if (page == 1) {
      file_page_->Activate();
    } else {
      file_page_->Deactivate();
    }
  });
  // The views keep room for a few rows and the treemap at the window's least size.
  PageControl1->setMinimumHeight(260);
  layout->addWidget(PageControl1, 1);

  // The status line; a warning sign shows beside it while it reports a failed or
  // incomplete source.
  auto* status_row = new QHBoxLayout();
  lblStatusIcon = new QLabel(central);
  lblStatusIcon->setObjectName(QStringLiteral("lblStatusIcon"));
  const int icon_size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  // The warning icon uses the style's standard small size and stays hidden until a status needs
  // it.
  lblStatusIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(icon_size));
  lblStatusIcon->setVisible(false);
  lblStatus = new QLabel(central);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_row->addWidget(lblStatusIcon);
  status_row->addWidget(lblStatus, 1);
  layout->addLayout(status_row);
  setCentralWidget(central);
  // Tab walks the window from the source list down to the views.
  QWidget* order[] = {cbDrive,         btnScan,         btnCancel,
                      sbFilter,        edFilterInclude, rbMatchFilenameFilter,
                      btnApply,        edFilterExclude, rbMatchPathFilter,
                      btnClearFilters, PageControl1,    vst,
                      vstExt};
  // Each widget is chained to the next: 12 links for 13 widgets.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

QWidget* TfrmQuarvelMain::BuildTopPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("panTop"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  lblSelect = new QLabel(panel);
  lblSelect->setObjectName(QStringLiteral("lblSelect"));
  cbDrive = new QComboBox(panel);
  cbDrive->setObjectName(QStringLiteral("cbDrive"));
  cbDrive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Wide enough for a mount point and its label; the list opens wider.
  cbDrive->setMinimumContentsLength(24);
  cbDrive->view()->setMinimumWidth(cbDrive->fontMetrics().averageCharWidth() * 48);
  cbDrive->setMaxVisibleItems(26);
  lblSelect->setBuddy(cbDrive);
  // activated fires only for the user's choice, not for index changes made in code such as
  // GetDrives', so only the user triggers a scan here.
  connect(cbDrive, qOverload<int>(&QComboBox::activated), this, &TfrmQuarvelMain::cbDriveSelect);
  // The information panel follows the selected entry also before it is scanned.
  connect(cbDrive, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    // Once a scan runs or sources are loaded, the panel is left to the scanned source.
    if (!ScanInProgress() && !session_->Loaded()) UpdateSourceInfo();
  });
  btnScan = new QPushButton(panel);
  btnScan->setObjectName(QStringLiteral("btnScan"));
  connect(btnScan, &QPushButton::clicked, this, [this] { actScanExecute(ScanTrigger::kButton); });
  btnCancel = new QPushButton(panel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setVisible(false);
  // Cancel only asks the scan controller to stop; the button starts hidden.
  connect(btnCancel, &QPushButton::clicked, this, [this] { session_->Scan().Cancel(); });
  ProgressBar1 = new QProgressBar(panel);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(true);
  sbFilter = new QToolButton(panel);
  sbFilter->setObjectName(QStringLiteral("sbFilter"));
  // The filter button shares the filter action, so its state and the menu item stay in step.
  sbFilter->setDefaultAction(A(Act::kFilterScanResults));
  sbFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
  row->addWidget(lblSelect);
  row->addWidget(cbDrive, 2);
  row->addWidget(btnScan);
  row->addWidget(btnCancel);
  row->addWidget(ProgressBar1, 1);
  row->addWidget(sbFilter);
  return panel;
}

QWidget* TfrmQuarvelMain::BuildInfoPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("panInfo"));
  auto* grid = new QHBoxLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  // Creates a selectable label, stores it in the member passed by reference and returns it for the
  // layout.
  auto label = [panel](QLabel*& target, const char* name) {
    target = new QLabel(panel);
    target->setObjectName(QString::fromLatin1(name));
    target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return target;
  };
  QFont bold = font();
  bold.setBold(true);
  grid->addWidget(label(lblDrive, "lblDrive"));
  lblDrive->setFont(bold);
  grid->addWidget(label(lblDriveSerial, "lblDriveSerial"), 1);
  // A long path gives way to the figures beside it (its tooltip keeps it whole), so it sets
  // no minimum width of the window.
  lblDriveSerial->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  grid->addSpacing(12);
  grid->addWidget(label(lblTotal_Space, "lblTotal_Space"));
  grid->addWidget(label(lblTotalSpace, "lblTotalSpace"));
  grid->addSpacing(12);
  grid->addWidget(label(lblSpace_Used, "lblSpace_Used"));
  grid->addWidget(label(lblSpaceUsed, "lblSpaceUsed"));
  grid->addWidget(label(lblSpaceUsedPerc, "lblSpaceUsedPerc"));
  grid->addSpacing(12);
  grid->addWidget(label(lblSpace_Free, "lblSpace_Free"));
  grid->addWidget(label(lblSpaceFree, "lblSpaceFree"));
  grid->addWidget(label(lblSpaceFreePerc, "lblSpaceFreePerc"));
  return panel;
}

QWidget* TfrmQuarvelMain::BuildFilterPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("panFilter"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  lblFilterInclude = new QLabel(panel);
  lblFilterInclude->setObjectName(QStringLiteral("lblFilterInclude"));
  lblFilterExclude = new QLabel(panel);
  lblFilterExclude->setObjectName(QStringLiteral("lblFilterExclude"));
  edFilterInclude = new FilterHistoryEdit(panel);
  edFilterInclude->setObjectName(QStringLiteral("edFilterInclude"));
  edFilterExclude = new FilterHistoryEdit(panel);
  edFilterExclude->setObjectName(QStringLiteral("edFilterExclude"));
  lblFilterInclude->setBuddy(edFilterInclude);
  lblFilterExclude->setBuddy(edFilterExclude);
  rbMatchFilenameFilter = new QRadioButton(panel);
  rbMatchFilenameFilter->setObjectName(QStringLiteral("rbMatchFilenameFilter"));
  rbMatchPathFilter = new QRadioButton(panel);
  rbMatchPathFilter->setObjectName(QStringLiteral("rbMatchPathFilter"));
  rbMatchPathFilter->setChecked(true);
  btnApply = new QPushButton(panel);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnApply->setDefault(true);
  connect(btnApply, &QPushButton::clicked, this, &TfrmQuarvelMain::actApplyFilterExecute);
  btnClearFilters = new QPushButton(panel);
  btnClearFilters->setObjectName(QStringLiteral("btnClearFilters"));
  connect(btnClearFilters, &QPushButton::clicked, this, &TfrmQuarvelMain::ClearFilters);
  for (FilterHistoryEdit* edit : {edFilterInclude, edFilterExclude}) {
    // Enter in either box clicks Apply; a history change is written to the file at once when
    // storage is active.
    connect(edit, &FilterHistoryEdit::EnterPressed, btnApply, &QPushButton::click);
    connect(edit, &FilterHistoryEdit::HistoryChanged, this, [this] {
      SaveHistories();
      if (storage_active_) ini_->Save();
    });
  }
  grid->addWidget(lblFilterInclude, 0, 0);
  grid->addWidget(edFilterInclude, 0, 1);
  grid->addWidget(rbMatchFilenameFilter, 0, 2);
  grid->addWidget(btnApply, 0, 3);
  grid->addWidget(lblFilterExclude, 1, 0);
  grid->addWidget(edFilterExclude, 1, 1);
  grid->addWidget(rbMatchPathFilter, 1, 2);
  grid->addWidget(btnClearFilters, 1, 3);
  grid->setColumnStretch(1, 1);
  return panel;
}

QWidget* TfrmQuarvelMain::BuildTreePage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsTree"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  splitExt = new QSplitter(Qt::Horizontal, page);
  splitExt->setObjectName(QStringLiteral("splitExt"));

  tree_model_ = new FolderTreeItemModel(this);
  tree_model_->SetIconCache(icons_);
  vst = new FolderTreeView(splitExt);
  vst->setObjectName(QStringLiteral("vst"));
  vst->setModel(tree_model_);
  connect(vst, &FolderTreeView::hoverPathChanged, this,
          [this](const QString& path) { sbTreePath->setText(path); });
  connect(vst, &FolderTreeView::selectionSummaryChanged, this,
          &TfrmQuarvelMain::UpdateSelectionSummary);
  // A selection change updates both the status summary and which item actions are enabled.
  connect(vst, &FolderTreeView::selectionSummaryChanged, this, &TfrmQuarvelMain::UpdateItemActions);
  connect(vst, &FolderTreeView::keypadCommand, this, &TfrmQuarvelMain::KeypadCommand);
  connect(vst, &FolderTreeView::reselectChildEnabledChanged, this,
          [this](bool enabled) { A(Act::kReselectChild)->setEnabled(enabled); });

  panExt = new QWidget(splitExt);
  panExt->setObjectName(QStringLiteral("panExt"));
  auto* ext_layout = new QVBoxLayout(panExt);
  ext_layout->setContentsMargins(0, 0, 0, 0);
  types_model_ = new FileTypesItemModel(this);
  vstExt = new FileTypesView(panExt);
  vstExt->setObjectName(QStringLiteral("vstExt"));
  vstExt->SetFileTypesModel(types_model_);
  FileTypeLookup lookup;
  // The lookups give the file types model a description, icon and colour per extension, through
  // the icon cache and the colorizer.
  lookup.describe = [this](std::u16string_view extension) {
    return icons_->Description(ToQString(extension)).toStdString();
  };
  lookup.icon = [this](std::u16string_view extension) {
    return icons_->IconFor(ToQString(extension));
  };
  lookup.color = [this](std::u16string_view extension) -> TColor {
    // The colorizer is asked for a name made of "x" plus the extension; without a colorizer the
    // colour is 0.
    return colorizer_ ? colorizer_->GetFileColor(u"x" + std::u16string(extension)) : 0;
  };
  types_model_->SetLookup(lookup);
  // When the icon cache resolves entries later, the file types refresh their lookups and the tree
  // repaints.
  connect(icons_, &FileIconCache::resolved, this, [this] {
    types_model_->RefreshLookups();
    vst->viewport()->update();
  });

  popExt = new QMenu(this);
  popExt->setObjectName(QStringLiteral("popExt"));
  QAction* select = A(Act::kExtSelect);
  connect(select, &QAction::triggered, this,
          [this] { SelectExtensionInTree(vstExt->RememberedExtension()); });
  popExt->addAction(select);
  popExt->addAction(A(Act::kExportFileTypes));
  popExt->addSeparator();
  popExt->addAction(A(Act::kShowFileTypes));
  // popExt2 is the menu for the table's empty area and offers only the show-file-types toggle.
  auto* popExt2 = new QMenu(this);
  popExt2->setObjectName(QStringLiteral("popExt2"));
  popExt2->addAction(A(Act::kShowFileTypes));
  connect(vstExt, &FileTypesView::RowPopupRequested, this,
          [this](const QString&, const QPoint& pos) { popExt->popup(pos); });
  connect(vstExt, &FileTypesView::EmptyPopupRequested, this,
          [popExt2](const QPoint& pos) { popExt2->popup(pos); });
  ext_layout->addWidget(vstExt);
  splitExt->addWidget(vst);
  splitExt->addWidget(panExt);
  // Extra width is shared 3:2 between the tree and the file types.
  splitExt->setStretchFactor(0, 3);
  splitExt->setStretchFactor(1, 2);
  // The treemap lies below the tree and the file types, behind a splitter of its own.
  splitTreemap = new QSplitter(Qt::Vertical, page);
  splitTreemap->setObjectName(QStringLiteral("splitTreemap"));
  splitTreemap->addWidget(splitExt);
  splitTreemap->addWidget(BuildTreemapPanel());
  // Neither pane can be dragged shut: the tree keeps its minimum, the map its own.
  splitTreemap->setChildrenCollapsible(false);
  splitExt->setMinimumHeight(kTreePageMinHeight);
  // Extra height goes to the tree side; the treemap keeps its size when the window grows.
  splitTreemap->setStretchFactor(0, 1);
  splitTreemap->setStretchFactor(1, 0);
  layout->addWidget(splitTreemap);
  return page;
}

QWidget* TfrmQuarvelMain::BuildTreemapPanel() {
  panTreemap = new QWidget(this);
  panTreemap->setObjectName(QStringLiteral("panTreemap"));
  auto* layout = new QVBoxLayout(panTreemap);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The label bar: the zoomed folder's caption and the buttons that undo the zoom.
  auto* bar = new QHBoxLayout();
  panTreemapLabel = new QLabel(panTreemap);
  panTreemapLabel->setObjectName(QStringLiteral("panTreemapLabel"));
  panTreemapLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A double click on the bar goes back to the whole tree, as the reset button does.
  new DoubleClickFilter(panTreemapLabel, [this] {
    QAction* reset = A(Act::kResetTreeExpansion);
    if (reset->isEnabled()) reset->trigger();
  });
  sbUnzoom = new QToolButton(panTreemap);
  sbUnzoom->setObjectName(QStringLiteral("sbUnzoom"));
  sbUnzoom->setDefaultAction(A(Act::kUnzoom));
  // Both buttons start hidden; the zoomChanged handler below shows them.
  sbUnzoom->setVisible(false);
  sbResetTreeExpansion = new QToolButton(panTreemap);
  sbResetTreeExpansion->setObjectName(QStringLiteral("sbResetTreeExpansion"));
  sbResetTreeExpansion->setDefaultAction(A(Act::kResetTreeExpansion));
  sbResetTreeExpansion->setVisible(false);
  bar->addWidget(panTreemapLabel, 1);
  bar->addWidget(sbUnzoom);
  bar->addWidget(sbResetTreeExpansion);
  layout->addLayout(bar);

  // The treemap is built with the folder tree view as well as its parent panel.
  treemap_ = new TreemapView(vst, panTreemap);
  treemap_->setObjectName(QStringLiteral("TreemapView"));
  treemap_->SetLabelFont(font());
  layout->addWidget(treemap_, 1);
  connect(treemap_, &TreemapView::captionChanged, panTreemapLabel, &QLabel::setText);
  // The unzoom and reset buttons show together when the treemap asks for them, while the unzoom
  // action is enabled only while zoomed.
  connect(treemap_, &TreemapView::zoomChanged, this, [this] {
    const bool buttons = treemap_->UnzoomButtonsVisible();
    sbUnzoom->setVisible(buttons);
    sbResetTreeExpansion->setVisible(buttons);
    A(Act::kUnzoom)->setEnabled(treemap_->IsZoomed());
  });
  connect(treemap_, &TreemapView::hoverTextChanged, sbTreePath, &QLabel::setText);
  connect(treemap_, &TreemapView::keypadCommand, this, &TfrmQuarvelMain::KeypadCommand);
  connect(treemap_, &TreemapView::optionsMenuRequested, this,
          [this](const QPoint& pos) { puTreeOptions->popup(pos); });
  return panTreemap;
}

// Maps keypad keys to actions: + zooms, - unzooms, / selects the parent, and any other key
// reselects the child. A disabled action is not triggered.
void TfrmQuarvelMain::KeypadCommand(int key) {
  const Act act = key == Qt::Key_Plus    ? Act::kZoom
                  : key == Qt::Key_Minus ? Act::kUnzoom
                  : key == Qt::Key_Slash ? Act::kSelectParent
                                         : Act::kReselectChild;
  QAction* action = A(act);
  if (action->isEnabled()) action->trigger();
}

// Pushes the option actions and the size format into the treemap; the gradient is on only when
// gradient_enabled_ is exactly 1.
void TfrmQuarvelMain::ApplyTreemapOptions() {
  treemap_->SetShowAllocatedSize(A(Act::kShowAllocatedSize)->isChecked());
  treemap_->SetShowFreeSpace(A(Act::kShowFreeSpace)->isChecked());
  treemap_->SetShowLabels(A(Act::kShowTreemapFilenames)->isChecked());
  treemap_->SetGradientEnabled(gradient_enabled_ == 1);
  treemap_->SetSizeFormat(size_format_);
}

// Hiding the treemap resets its zoom first; zoom stays enabled only while the treemap shows and
// the tree has rows. All settings are then saved and written to the file.
void TfrmQuarvelMain::actShowTreemapExecute() {
  const bool on = A(Act::kShowTreemap)->isChecked();
  if (!on) treemap_->ResetZoom();
  panTreemap->setVisible(on);
  A(Act::kZoom)->setEnabled(on && tree_model_->rowCount() > 0);
  SaveSettings();
  if (storage_active_) ini_->Save();
}

QWidget* TfrmQuarvelMain::BuildAboutPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsAbout"));
  auto* layout = new QVBoxLayout(page);
  lblAbout = new QLabel(page);
  lblAbout->setObjectName(QStringLiteral("lblAbout"));
  lblAbout->setAlignment(Qt::AlignCenter);
  lblAbout->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(lblAbout);
  return page;
}

// The selection summary and the hover path share the left of the status bar 1:2; the filter state
// and comparison labels sit permanently on the right and start hidden.
void TfrmQuarvelMain::BuildStatusBar() {
  sbTreeSelection = new QLabel(this);
  sbTreeSelection->setObjectName(QStringLiteral("sbTreeSelection"));
  sbTreePath = new QLabel(this);
  sbTreePath->setObjectName(QStringLiteral("sbTreePath"));
  sbFilterState = new QLabel(this);
  sbFilterState->setObjectName(QStringLiteral("sbFilterState"));
  QFont bold = sbFilterState->font();
  bold.setBold(true);
  sbFilterState->setFont(bold);
  sbFilterState->setVisible(false);
  statusBar()->addWidget(sbTreeSelection, 1);
  statusBar()->addWidget(sbTreePath, 2);
  sbComparison = new QLabel(this);
  sbComparison->setObjectName(QStringLiteral("sbComparison"));
  sbComparison->setVisible(false);
  statusBar()->addPermanentWidget(sbFilterState);
  statusBar()->addPermanentWidget(sbComparison);
}

// The folder tree, the file types table and the file list's view, in that order; ConnectRowLook
// and ApplyRowLook treat them alike.
std::array<ResultTreeView*, 3> TfrmQuarvelMain::ResultLists() const {
  return {vst, vstExt, file_page_->View()};
}

void TfrmQuarvelMain::ConnectRowLook() {
  // Ctrl+wheel in any of the lists sets the font of all three and is saved at once.
  for (ResultTreeView* list : ResultLists()) {
    connect(list, &ResultTreeView::treeFontHeightChanged, this, [this](int height) {
      tree_font_height_ = height;
      // ApplyRowLook resizes all three lists, including the one that sent the change.
      ApplyRowLook();
      if (storage_active_) {
        ini_->WriteInteger(kMainSection, "fontheight4", height);
        ini_->Save();
      }
    });
  }
}

void TfrmQuarvelMain::ApplyRowLook() {
  for (ResultTreeView* list : ResultLists()) {
    list->SetTreeFontHeight(tree_font_height_);
    // Any positive value turns grid lines or alternate row colours on.
    list->SetGridLines(show_horizontal_lines_ > 0);
    list->SetAlternateRowColors(alt_row_colors_ > 0);
  }
}

void TfrmQuarvelMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show updates the integration and schedules the command-line scan; later shows
  // do nothing more.
  if (!command_line_applied_) {
    command_line_applied_ = true;
    // The integration follows the option at every start, so a moved program is found
    // again; failures stay silent here.
    UpdateIntegration(false);
    // The command line's scan starts once the window is on screen, from the event loop.
    if (!command_line_target_.empty()) {
      // The 50 ms single shot lets the window finish showing before ApplyCommandLine runs.
      QTimer::singleShot(50, this, &TfrmQuarvelMain::ApplyCommandLine);
    }
  }
}

void TfrmQuarvelMain::changeEvent(QEvent* event) {
  // A language change retranslates the window and the filter state text.
  if (event->type() == QEvent::LanguageChange) {
    DoFormLocalisation(false);
    UpdateFilterState();
  }
  QMainWindow::changeEvent(event);
}

// Closing always proceeds: the scan is asked to cancel, then settings are saved and the file
// written when storage is active.
void TfrmQuarvelMain::closeEvent(QCloseEvent* event) {
  session_->Scan().Cancel();
  SaveSettings();
  if (storage_active_) ini_->Save();
  DebugLog("正在终止");
  event->accept();
}

void TfrmQuarvelMain::SelectExtensionInTree(const QString& extension) {
  // The matching files are found in the core, which builds tree nodes only along the paths
  // to them; the view then selects them all at once.
  const std::vector<TreeNodeId> ids =
      SelectFilesWithExtension(tree_model_->Tree(), ToU16(extension));
  // Ids that have no valid index in the model are skipped.
  QItemSelection selection;
  for (TreeNodeId id : ids) {
    QModelIndex index = tree_model_->IndexOf(id);
    if (index.isValid()) selection.select(index, index);
  }
  // ClearAndSelect replaces the previous selection with whole rows; the summary is then updated
  // explicitly.
  vst->selectionModel()->select(selection,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  UpdateSelectionSummary();
}

}  // namespace quarvel
