// The translation function: every user-visible text and export header passes through it.
// Catalogues are GNU gettext .mo files of the domain "default" under
// <folder>/<language code>/LC_MESSAGES/default.mo, independent of the system locale.
#pragma once

#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// One language's catalogue. The translation function looks its texts up in the active
// language's; files that carry a text in every language at once (the desktop entry, the MIME
// package, the AppStream description) read each language's catalogue through this class.
class Catalogue {
 public:
  // Reads code's catalogue (for example "de", "zh_CN") from locale_folder; "en" is built in
  // and needs no file. A code without a catalogue translates nothing.
  Catalogue(const std::string& locale_folder, const std::string& code);

  const std::string& code() const { return code_; }

  // The catalogue's translation of msgid, or nothing when the catalogue has none.
  std::optional<std::string> Find(std::string_view msgid) const;

 private:
  std::string code_;
  std::shared_ptr<const std::locale> locale_;  // nullptr: the catalogue could not be read
};

// Returns the active catalogue's translation of msgid (UTF-8 in and out), or msgid itself
// when the catalogue has none. Safe to call from any thread.
std::string _(std::string_view msgid);

// Marks a message identifier that is translated later through a table (the gettext
// convention), so the catalogue check finds it.
constexpr const char* N_(const char* msgid) {
  return msgid;
}

// Makes `code` (for example "en", "de", "zh_CN") the active language, reading its catalogue
// from locale_folder. A code without a catalogue leaves every text untranslated, an empty
// code too. English needs no file: the program carries its catalogue, which also serves
// every code when locale_folder does not exist.
void SetTranslationLanguage(const std::string& locale_folder, const std::string& code);

// The first folder under locale_folder whose name begins with code, ignoring ASCII case
// (so "zh" finds "zh_CN"); false and an empty name when there is none.
bool FindLocaleFolder(const std::string& locale_folder, const std::string& code,
                      std::string& folder_name);

// The language codes that have a catalogue under locale_folder (folders holding
// LC_MESSAGES/default.mo), sorted.
std::vector<std::string> AvailableLanguages(const std::string& locale_folder);

// The "locale" folder of the program's data folder (beside the executable in a build,
// <prefix>/share/quarvel when installed).
std::string DefaultLocaleFolder();

}  // namespace quarvel
