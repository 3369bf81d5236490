/*
 * Moves the tweaks dialog's options between a TweakSettings value and the main section of a
 * settings file. LoadTweakSettings reads each key through small helpers that turn stored integers
 * into the values the window uses, and SaveTweakSettings writes every field back as an integer. A
 * load followed by a save therefore normalises odd values: "enabledragdrop" stored as 2 loads as
 * false and is written back as 0.
 */
#include "core/app/tweak_settings.h"

#include "core/views/format.h"

namespace quarvel {

namespace {

// A switch is on only for exactly 1, so 2 or -1 reads as off.
bool IsOne(const SettingsFile& settings, const char* key, int64_t def) {
  return settings.ReadInteger(kMainSection, key, def) == 1;
}

// Unlike ReadInRange, this takes the stored value without checking any range.
int ReadInt(const SettingsFile& settings, const char* key, int def) {
  return static_cast<int>(settings.ReadInteger(kMainSection, key, def));
}

// A number within [low, high]; the default for anything else.
int ReadInRange(const SettingsFile& settings, const char* key, int def, int low, int high) {
  // The comparison is made on the 64-bit value before narrowing; for example, 5000 for
  // "HistoryScansPerSource" is above 1000, so the default of 10 is used.
  const int64_t value = settings.ReadInteger(kMainSection, key, def);
  return value >= low && value <= high ? static_cast<int>(value) : def;
}

}  // namespace

TweakSettings LoadTweakSettings(const SettingsFile& settings) {
  TweakSettings t;
  t.enable_drag_drop = IsOne(settings, "enabledragdrop", 1);
  t.enable_double_click_open = IsOne(settings, "enabledoubleclickopen", 1);
  // Monitoring is off only when switched off explicitly; a garbled value keeps it on.
  t.monitor_file_system = settings.ReadInteger(kMainSection, "MonitorFileSystemForChanges", 1) != 0;
  t.show_max_modified_date = IsOne(settings, "ShowMaxModifiedDate", 1);
  // Read as text, so only the exact string "1" turns the classic theme on.
  t.use_classic_theme = settings.ReadString(kMainSection, "UseQuarvelClassicTheme", "0") == "1";
  t.tree_horizontal_lines = ReadInt(settings, "showhorizontallines", 0);
  t.tree_alt_row_colors = ReadInt(settings, "altrowcolors", 0);
  t.gradient_enabled = IsOne(settings, "gradientenabled", 1);
  t.tree_decimals = ClampTreeDecimals(ReadInt(settings, "decimalplaces", 1));
  t.cross_file_systems = IsOne(settings, "CrossFileSystems", 0);
  t.history_scans_per_source =
      ReadInRange(settings, "HistoryScansPerSource", kDefaultHistoryScans, 0, kMaxHistoryScans);
  // The low bound is 1 here, so 0 MB falls back to 1024, while 0 scans per source is kept.
  t.history_size_limit_mb = ReadInRange(settings, "HistorySizeLimitMB", kDefaultHistoryMegabytes, 1,
                                        kMaxHistoryMegabytes);
  return t;
}

// The fields are written as they are, with no range check.
void SaveTweakSettings(SettingsFile& settings, const TweakSettings& t) {
  settings.WriteInteger(kMainSection, "enabledragdrop", t.enable_drag_drop ? 1 : 0);
  settings.WriteInteger(kMainSection, "enabledoubleclickopen", t.enable_double_click_open ? 1 : 0);
  settings.WriteInteger(kMainSection, "MonitorFileSystemForChanges", t.monitor_file_system ? 1 : 0);
  settings.WriteInteger(kMainSection, "ShowMaxModifiedDate", t.show_max_modified_date ? 1 : 0);
  settings.WriteInteger(kMainSection, "UseQuarvelClassicTheme", t.use_classic_theme ? 1 : 0);
  settings.WriteInteger(kMainSection, "showhorizontallines", t.tree_horizontal_lines);
  settings.WriteInteger(kMainSection, "altrowcolors", t.tree_alt_row_colors);
  settings.WriteInteger(kMainSection, "gradientenabled", t.gradient_enabled ? 1 : 0);
  settings.WriteInteger(kMainSection, "decimalplaces", t.tree_decimals);
  settings.WriteInteger(kMainSection, "CrossFileSystems", t.cross_file_systems ? 1 : 0);
  settings.WriteInteger(kMainSection, "HistoryScansPerSource", t.history_scans_per_source);
  settings.WriteInteger(kMainSection, "HistorySizeLimitMB", t.history_size_limit_mb);
}

}  // namespace quarvel
