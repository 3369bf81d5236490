// The settings file Quarvel3.ini: a plain INI file a person can edit.
//
// Values keep the forms the program has always written: booleans "TRUE"/"FALSE" (reading
// also accepts YES/Y/NO/N, any case), decimal integers, and UTF-8 text for filter texts and
// histories. Saving writes a temporary file beside the target and renames it, so a failed
// save loses the changes but never damages the existing file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quarvel {

inline constexpr char kMainSection[] = "frmQuarvelMain";
inline constexpr char kHistorySection[] = "history";
inline constexpr char kCustomFoldersSection[] = "CustomFolders";

struct IniLocation {
  std::string path;
  bool portable_mode = false;
};

// Beside the executable when that folder is writable and not under /usr (portable use);
// otherwise $XDG_CONFIG_HOME/Quarvel3/Quarvel3.ini, creating the folder.
IniLocation GetIniFilePath(const std::string& exe_dir);

class SettingsFile {
 public:
  explicit SettingsFile(std::string path);
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Reads the file; a missing or malformed file leaves what could be parsed (maybe nothing).
  void Load();
  // Writes the whole file atomically; false (and nothing changed on disk) when it cannot.
  bool Save() const;
  const std::string& path() const { return path_; }

  bool HasKey(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  // Unreadable integers give def.
  int64_t ReadInteger(std::string_view section, std::string_view key, int64_t def) const;
  // "TRUE"/"YES"/"Y" and "FALSE"/"NO"/"N" (any case) or a number (non-zero = true); anything
  // else gives def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

 private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel
