// The window options edited in the tweaks dialog and their keys in the main window's section
// of the settings file.
#pragma once

#include "core/app/settings.h"

namespace quarvel {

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

  bool operator==(const TweakSettings&) const = default;
};

// Reads the keys with their defaults, normalised as the window uses them: the switches that
// are on only when exactly 1, the decimal places 0..4 (anything else 1).
TweakSettings LoadTweakSettings(const SettingsFile& settings);

// Writes every key as an integer (switches as 0 or 1) in the order of the dialog's controls,
// "CrossFileSystems" last. Does not save the file.
void SaveTweakSettings(SettingsFile& settings, const TweakSettings& tweaks);

}  // namespace quarvel
