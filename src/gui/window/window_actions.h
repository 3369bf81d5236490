// The main window's commands: one enumerator per action and one table that describes each
// (object name, caption message id, shortcut, how it starts). The window creates its actions
// from the table in this order and reaches them by enumerator; the object names are what the
// settings file, the tests and the screenshots know them by, so they never change.
#pragma once

#include <QKeyCombination>
#include <array>
#include <cstddef>
#include <string_view>

#include "core/i18n/translate.h"

namespace quarvel {

enum class Act : size_t {
  kScan,
  kSelectFolder,
  kSelectCsv,
  kSelectMft,
  kSelectMultiple,
  kScanHistory,
  kExport,
  kExportFileTypes,
  kExportVisible,
  kExportTreemap,
  kDumpMft,
  kCompareEarlier,
  kClearComparison,
  kNewInstance,
  kRestartAsAdmin,
  kExit,
  kOpen,
  kProperties,
  kCopyPath,
  kExplorerHere,
  kCommandPromptHere,
  kCopy,
  kCut,
  kDeleteRecycle,
  kDeleteNoRecycle,
  kSelectParent,
  kReselectChild,
  kResetTreeExpansion,
  kDisplayDynamic,
  kDisplayBytes,
  kDisplayKb,
  kDisplayMb,
  kDisplayGb,
  kDisplayTb,
  kShowTreemap,
  kShowFileTypes,
  kFilterScanResults,
  kApplyFilter,
  kAutoScan,
  kShowAllocatedSize,
  kShowFreeSpace,
  kShowTreemapFilenames,
  kShowTreemapChanges,
  kZoom,
  kUnzoom,
  kSetColors,
  kTweaks,
  kLanguage,
  kWindowsContextMenu,
  kRunAsAdmin,
  kCheckForUpdates,
  kCheckForUpdatesNow,
  kResetConfig,
  kExtSelect,  // the file types table's "Select"
  kCount
};

inline constexpr size_t kActCount = static_cast<size_t>(Act::kCount);

// How an action starts; combined with |.
enum ActFlag : unsigned {
  kActPlain = 0,
  kActCheckable = 1u << 0,
  kActChecked = 1u << 1,          // checked until the settings say otherwise
  kActOpensDialog = 1u << 2,      // its caption gets "..." after translation
  kActViewShortcut = 1u << 3,     // its key works only in the views that carry it
  kActDisabledAtStart = 1u << 4,  // enabled once there is something for it to act on
};

struct ActionEntry {
  Act act;
  const char* name;
  const char* caption;  // message id, translated whenever the captions are applied
  QKeyCombination shortcut;
  unsigned flags;
  QKeyCombination second_shortcut = {};  // a further key for the same command
};

// Indexed by Act.
inline constexpr ActionEntry kActionTable[] = {
    {Act::kScan, "actScan", N_("Scan"), Qt::Key_F5, kActPlain},
    {Act::kSelectFolder, "actSelectFolder", N_("Select Folder"), Qt::Key_F3, kActOpensDialog},
    {Act::kSelectCsv, "actSelectCSV", N_("Open CSV File"), Qt::SHIFT | Qt::Key_F3, kActOpensDialog},
    {Act::kSelectMft, "actSelectMFT", N_("Open MFT File"), Qt::CTRL | Qt::ALT | Qt::Key_F3,
     kActOpensDialog},
    {Act::kSelectMultiple, "actSelectMultiple", N_("Select Multiple"), Qt::ALT | Qt::Key_F3,
     kActOpensDialog},
    {Act::kScanHistory, "actScanHistory", N_("Scan History"), Qt::CTRL | Qt::Key_H,
     kActOpensDialog},
    {Act::kExport, "actExport", N_("Export to CSV file"), Qt::CTRL | Qt::ALT | Qt::Key_E,
     kActOpensDialog | kActDisabledAtStart},
    {Act::kExportFileTypes, "actExportFileTypes", N_("Export File Types to CSV file"),
     Qt::CTRL | Qt::ALT | Qt::Key_F, kActOpensDialog | kActDisabledAtStart},
    {Act::kExportVisible,
     "actExportVisible",
     N_("Copy file and size info to clipboard"),
     {},
     kActDisabledAtStart},
    {Act::kExportTreemap, "actExportTreemap", N_("Save Treemap Image as .png file"),
     Qt::CTRL | Qt::Key_S, kActDisabledAtStart},
    {Act::kDumpMft, "DumpMFTFile1", N_("Dump MFT to File"), {}, kActPlain},
    {Act::kCompareEarlier, "actCompareEarlier", N_("Compare with Earlier Scan"),
     Qt::CTRL | Qt::ALT | Qt::Key_D, kActOpensDialog | kActDisabledAtStart},
    {Act::kClearComparison, "actClearComparison", N_("Clear Comparison"), {}, kActDisabledAtStart},
    {Act::kNewInstance, "NewInstance1", N_("New Instance"), Qt::CTRL | Qt::Key_N, kActPlain},
    {Act::kRestartAsAdmin, "actRestartAsAdmin", N_("Restart as Administrator"), {}, kActPlain},
    {Act::kExit, "Exit1", N_("Exit"), Qt::CTRL | Qt::Key_Q, kActPlain},
    {Act::kOpen, "actOpen", N_("Open file or folder"), Qt::Key_Return, kActViewShortcut},
    {Act::kProperties, "actProperties", N_("Properties"), {}, kActPlain},
    {Act::kCopyPath, "actCopyPath", N_("Copy Path"), Qt::CTRL | Qt::ALT | Qt::Key_C,
     kActDisabledAtStart},
    {Act::kExplorerHere, "actExplorerHere", N_("Open Folder"), Qt::CTRL | Qt::Key_E,
     kActDisabledAtStart},
    {Act::kCommandPromptHere, "actCommandPromptHere", N_("Terminal Here"), Qt::CTRL | Qt::Key_P,
     kActDisabledAtStart},
    {Act::kCopy, "actCopy", N_("Copy"), Qt::CTRL | Qt::Key_C, kActDisabledAtStart},
    {Act::kCut, "actCut", N_("Cut"), Qt::CTRL | Qt::Key_X, kActDisabledAtStart},
    {Act::kDeleteRecycle, "actDeleteRecycle", N_("Delete (to Recycle Bin)"), Qt::Key_Delete,
     kActViewShortcut | kActDisabledAtStart},
    {Act::kDeleteNoRecycle, "actDeleteNoRecycle", N_("Delete (No undelete possible)"),
     Qt::SHIFT | Qt::Key_Delete, kActViewShortcut | kActDisabledAtStart},
    // The keypad's "/" and "*" (the main keyboard's "*" still expands a whole folder).
    {Act::kSelectParent, "actSelectParent", N_("Select Parent"), Qt::KeypadModifier | Qt::Key_Slash,
     kActPlain},
    {Act::kReselectChild, "actReselectChild", N_("Reselect Child"),
     Qt::KeypadModifier | Qt::Key_Asterisk, kActDisabledAtStart},
    {Act::kResetTreeExpansion, "actResetTreeExpansion", N_("Reset tree expansion"), Qt::Key_F4,
     kActPlain},
    {Act::kDisplayDynamic,
     "actDisplayDynamic",
     N_("Display Dynamic values"),
     {},
     kActCheckable | kActChecked},
    {Act::kDisplayBytes, "actDisplayBytes", N_("Display Byte values"), {}, kActCheckable},
    {Act::kDisplayKb, "actDisplayKB", N_("Display KB values"), {}, kActCheckable},
    {Act::kDisplayMb, "actDisplayMB", N_("Display MB values"), {}, kActCheckable},
    {Act::kDisplayGb, "actDisplayGB", N_("Display GB values"), {}, kActCheckable},
    {Act::kDisplayTb, "actDisplayTB", N_("Display TB values"), {}, kActCheckable},
    {Act::kShowTreemap, "actShowTreemap", N_("Show Treemap"), Qt::Key_F9, kActCheckable},
    {Act::kShowFileTypes, "actShowFileTypes", N_("Show File Types"), Qt::Key_F8, kActCheckable},
    {Act::kFilterScanResults, "actFilterScanResults", N_("Filter Scan Results"),
     Qt::CTRL | Qt::SHIFT | Qt::Key_F, kActCheckable},
    {Act::kApplyFilter, "actApplyFilter", N_("Apply Filter"), Qt::SHIFT | Qt::Key_F5, kActPlain},
    {Act::kAutoScan,
     "actAutoScan",
     N_("Auto scan after making selection"),
     {},
     kActCheckable | kActChecked},
    {Act::kShowAllocatedSize,
     "actShowAllocatedSize",
     N_("Show Allocated Size on Treemap"),
     {},
     kActCheckable | kActChecked},
    {Act::kShowFreeSpace, "actShowFreeSpace", N_("Show Free Space on Treemap"), {}, kActCheckable},
    {Act::kShowTreemapFilenames,
     "actShowTreemapFilenames",
     N_("Show Folder and File Names on Treemap"),
     {},
     kActCheckable | kActChecked},
    // Enabled while a comparison with an earlier scan is shown.
    {Act::kShowTreemapChanges, "actShowTreemapChanges", N_("Show Changes"), Qt::Key_F7,
     kActCheckable | kActDisabledAtStart},
    {Act::kZoom, "actZoom", N_("Zoom Treemap"), Qt::Key_F10, kActDisabledAtStart,
     Qt::KeypadModifier | Qt::Key_Plus},
    {Act::kUnzoom, "actUnzoom", N_("Unzoom Treemap"), Qt::Key_F11, kActDisabledAtStart,
     Qt::KeypadModifier | Qt::Key_Minus},
    {Act::kSetColors, "actSetColors", N_("Colors"), {}, kActOpensDialog},
    {Act::kTweaks, "actTweaks", N_("Tweaks"), {}, kActOpensDialog},
    {Act::kLanguage, "actLanguage", N_("语言"), {}, kActPlain},
    {Act::kWindowsContextMenu,
     "actWindowsContextMenu",
     N_("Windows 资源管理器上下文菜单"),
     {},
     kActCheckable},
    {Act::kRunAsAdmin, "actRunAsAdmin", N_("Always Run as Administrator"), {}, kActCheckable},
    {Act::kCheckForUpdates,
     "actCheckForUpdates",
     N_("Check for updates automatically"),
     {},
     kActCheckable | kActChecked},
    {Act::kCheckForUpdatesNow, "actCheckForUpdatesNow", N_("Check for updates now"), {}, kActPlain},
    {Act::kResetConfig,
     "actResetConfig",
     N_("Reset configuration to default values"),
     {},
     kActPlain},
    {Act::kExtSelect, "mnuExtSelect", N_("Select"), {}, kActPlain},
};

// The display unit actions, in the order of DisplayUnit.
inline constexpr std::array<Act, 6> kDisplayUnitActions = {Act::kDisplayDynamic, Act::kDisplayBytes,
                                                           Act::kDisplayKb,      Act::kDisplayMb,
                                                           Act::kDisplayGb,      Act::kDisplayTb};

constexpr const ActionEntry& EntryOf(Act act) {
  return kActionTable[static_cast<size_t>(act)];
}

// Every enumerator has its row, in enumerator order, and no two rows share an object name.
constexpr bool ActionTableIsComplete() {
  if (std::size(kActionTable) != kActCount) return false;
  for (size_t i = 0; i < kActCount; ++i) {
    if (static_cast<size_t>(kActionTable[i].act) != i) return false;
    for (size_t j = 0; j < i; ++j) {
      if (std::string_view(kActionTable[i].name) == kActionTable[j].name) return false;
    }
  }
  return true;
}
static_assert(ActionTableIsComplete(), "one row per action, in enumerator order, unique names");

}  // namespace quarvel
