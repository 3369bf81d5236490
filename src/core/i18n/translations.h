// Every catalogue of a locale folder at once, for the files that carry each of their texts in
// every language side by side: the desktop entry, the MIME package and the AppStream
// description. The texts come from the same catalogues as the window's, through Catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/translate.h"

namespace quarvel {

struct Translation {
  std::string code;  // the catalogue's language code, for example "pt_BR"
  std::string text;
};

class Translations {
 public:
  // English (built in) and every other language with a catalogue under locale_folder whose
  // code is a locale name (language, then optionally _COUNTRY and @modifier): the code
  // becomes a key suffix and an xml:lang value, where anything else would break the file.
  explicit Translations(const std::string& locale_folder);

  // The codes of the other languages, sorted.
  std::vector<std::string> Codes() const;

  // The English text of msgid; msgid itself when the English catalogue lacks it.
  std::string English(std::string_view msgid) const;

  // msgid in every other language whose catalogue has it, in the order of Codes().
  std::vector<Translation> Others(std::string_view msgid) const;

  // "<code>: <msgid>" for every text a catalogue lacked when it was asked for, English
  // included, in the order they were asked for.
  const std::vector<std::string>& Missing() const { return missing_; }

 private:
  Catalogue english_;
  std::vector<Catalogue> others_;
  mutable std::vector<std::string> missing_;
};

// True for a language code usable as a locale name: two or three lower-case letters, then
// optionally "_" and two upper-case letters, then optionally "@" and lower-case letters.
bool IsLocaleName(std::string_view code);

}  // namespace quarvel
