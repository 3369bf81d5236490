/*
 * Wraps a SimpleIni object behind a pimpl, so callers see only section and key accessors taking
 * string_views. Reads return a default when a key is absent or its text does not parse, and writes
 * change only the in-memory copy until Save. Load must come first to pick up the file's contents.
 * Save then serialises the whole in-memory INI to a temporary file and renames it over path_.
 */
#include "core/app/settings.h"

// Names and values are UTF-8 byte strings; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace quarvel {

struct SettingsFile::Impl {
  // UTF-8 mode, one value per key so setting a key replaces it, and no multi-line values.
  CSimpleIniA ini{/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
};

namespace {

bool IsWritableFolder(const std::string& folder) {
  return ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

IniLocation GetIniFilePath(const std::string& exe_dir) {
  // rfind at position 0 tests only for a prefix, so /usr and /usr/bin count as a system install
  // while /usrlocal does not.
  bool system_install = exe_dir == "/usr" || exe_dir.rfind("/usr/", 0) == 0;
  if (!system_install && IsWritableFolder(exe_dir)) return {exe_dir + "/Quarvel3.ini", true};
  std::string folder = XdgConfigHome() + "/Quarvel3";
  // The folder is created here so that a later Save has somewhere to put its temporary file; a
  // failure only shows later as Save returning false.
  CreateFolders(folder);
  return {folder + "/Quarvel3.ini", false};
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), impl_(new Impl) {}
SettingsFile::~SettingsFile() = default;

void SettingsFile::Load() {
  // Reset drops earlier contents, so a reload does not merge old keys with the file's keys.
  impl_->ini.Reset();
  // SimpleIni keeps whatever it parsed before an error; a damaged file never stops us.
  impl_->ini.LoadFile(path_.c_str());
}

bool SettingsFile::Save() const {
  std::string data;
  if (impl_->ini.Save(data) < 0) return false;
  // The process id in the temporary name keeps two running instances from writing the same
  // temporary file.
  std::string temp = path_ + ".tmp" + std::to_string(::getpid());
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // Each call runs before ok is tested, so flush, sync and close still happen after an earlier
  // failure, and ok stays true only if every step succeeded.
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  // rename swaps the finished file in for path_ in one step, so readers see either the old file or
  // the new one.
  if (ok && std::rename(temp.c_str(), path_.c_str()) == 0) return true;
  // On any failure the temporary file is removed and the file at path_ is left as it was.
  std::remove(temp.c_str());
  return false;
}

bool SettingsFile::HasKey(std::string_view section, std::string_view key) const {
  // The std::string copies give SimpleIni the null-terminated names it needs, which a string_view
  // need not provide.
  return impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str()) != nullptr;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view def) const {
  const char* value =
      impl_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
  return value ? std::string(value) : std::string(def);
}

int64_t SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                                  int64_t def) const {
  std::string text = ReadString(section, key);
  int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars rejects a leading plus sign, so it is skipped here; "+42" gives 42, while "", "+",
  // "4x" or a value beyond int64_t give def.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end ? value : def;
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  std::string text = ReadString(section, key);
  for (const char* yes : {"TRUE", "YES", "Y"}) {
    if (EqualsIgnoringAsciiCase(text, yes)) return true;
  }
  for (const char* no : {"FALSE", "NO", "N"}) {
    if (EqualsIgnoringAsciiCase(text, no)) return false;
  }
  // INT64_MIN marks text that is not a number, so text that parses to exactly INT64_MIN also gives
  // def; "2" gives true and "0" gives false.
  int64_t number = ReadInteger(section, key, INT64_MIN);
  return number == INT64_MIN ? def : number != 0;
}

void SettingsFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  impl_->ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                      std::string(value).c_str());
}

void SettingsFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void SettingsFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "TRUE" : "FALSE");
}

void SettingsFile::DeleteKey(std::string_view section, std::string_view key) {
  // The final true also removes the section once its last key is gone.
  impl_->ini.Delete(std::string(section).c_str(), std::string(key).c_str(), true);
}

void SettingsFile::EraseSection(std::string_view section) {
  // A null key makes Delete remove the whole section with all its keys.
  impl_->ini.Delete(std::string(section).c_str(), nullptr);
}

}  // namespace quarvel
