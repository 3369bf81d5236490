/*
 * Gathers the English catalogue and every other catalogue whose folder name is a locale name, then
 * looks up one msgid in all of them: English falls back to msgid, while the other languages leave
 * out a language that lacks it. Every miss, an empty translation included, is appended to missing_
 * in the order of the lookups.
 */
#include "core/i18n/translations.h"

#include <algorithm>

namespace quarvel {

namespace {

bool AllIn(std::string_view text, char first, char last) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return c >= first && c <= last; });
}

}  // namespace

// Splits off the modifier at the first '@', then the country at the first '_' of the rest:
// "sr_RS@latin" passes, while "zh_cn" and "sr@" fail.
bool IsLocaleName(std::string_view code) {
  std::string_view modifier;
  if (size_t at = code.find('@'); at != std::string_view::npos) {
    modifier = code.substr(at + 1);
    code = code.substr(0, at);
    if (modifier.empty() || !AllIn(modifier, 'a', 'z')) return false;
  }
  std::string_view country;
  if (size_t underscore = code.find('_'); underscore != std::string_view::npos) {
    country = code.substr(underscore + 1);
    code = code.substr(0, underscore);
    if (country.size() != 2 || !AllIn(country, 'A', 'Z')) return false;
  }
  return (code.size() == 2 || code.size() == 3) && AllIn(code, 'a', 'z');
}

Translations::Translations(const std::string& locale_folder) : english_(locale_folder, "en") {
  for (const std::string& code : AvailableLanguages(locale_folder)) {
    // "en" is skipped because english_ already holds it; others_ keeps the sorted order of
    // AvailableLanguages.
    if (code != "en" && IsLocaleName(code)) others_.emplace_back(locale_folder, code);
  }
}

std::vector<std::string> Translations::Codes() const {
  std::vector<std::string> codes;
  for (const Catalogue& catalogue : others_) codes.push_back(catalogue.code());
  return codes;
}

std::string Translations::English(std::string_view msgid) const {
  std::optional<std::string> text = english_.Find(msgid);
  // An empty translation counts as missing.
  if (text && !text->empty()) return *text;
  missing_.push_back("en: " + std::string(msgid));
  return std::string(msgid);
}

std::vector<Translation> Translations::Others(std::string_view msgid) const {
  std::vector<Translation> texts;
  for (const Catalogue& catalogue : others_) {
    std::optional<std::string> text = catalogue.Find(msgid);
    if (text && !text->empty()) {
      texts.push_back({catalogue.code(), *text});
    } else {
      missing_.push_back(catalogue.code() + ": " + std::string(msgid));
    }
  }
  return texts;
}

}  // namespace quarvel
