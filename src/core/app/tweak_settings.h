// The window options edited in the tweaks dialog and their keys in the main window's section
// of the settings file.
#pragma once

#include "core/app/settings.h"

namespace quarvel {

inline constexpr int kDefaultHistoryScans = 10;
inline constexpr int kMaxHistoryScans = 1000;
inline constexpr int kDefaultHistoryMegabytes = 1024;
inline constexpr int kMaxHistoryMegabytes = 1 << 20;

struct TweakSettings {
  bool enable_drag_drop = true;          // "enabledragdrop"
  bool enable_double_click_open = true;  // "enabledoubleclickopen"
  bool monitor_file_system = true;       // "MonitorFileSystemForChanges"
  bool show_max_modified_date = true;    // "ShowMaxModifiedDate"
  bool use_classic_theme = false;        // "UseQuarvelClassicTheme"
  int tree_horizontal_lines = 0;         // "showhorizontallines"; lines when above 0
  int tree_alt_row_colors = 0;           // "altrowcolors"; alternate colours when above 0
  bool gradient_enabled = true;          // "gradientenabled"
  int tree_decimals = 1;                 // "decimalplaces", 0..4
  bool cross_file_systems = false;       // "CrossFileSystems": folder walks enter mounts
  // The scan history: scans kept of each source (0: none are recorded) and the megabytes all
  // of them may take.
  int history_scans_per_source = kDefaultHistoryScans;   // "HistoryScansPerSource", 0..1000
  int history_size_limit_mb = kDefaultHistoryMegabytes;  // "HistorySizeLimitMB", 1..1048576

  bool operator==(const TweakSettings&) const = default;
};

// Reads the keys with their defaults, normalised as the window uses them: the switches that
// are on only when exactly 1, the decimal places 0..4 (anything else 1), the history figures
// within their ranges (anything else their default).
TweakSettings LoadTweakSettings(const SettingsFile& settings);

// Writes every key as an integer (switches as 0 or 1) in the order of the dialog's controls,
// the two history figures last. Does not save the file.
void SaveTweakSettings(SettingsFile& settings, const TweakSettings& tweaks);

}  // namespace quarvel
