/*
 * Maps locale codes to display names, for the language menu and its caption. kLanguageLines holds
 * lines of the form "code English name", and kOwnNames holds names in each language itself.
 * SetupLanguages turns the folder names from LocaleFolderNames into menu entries: it looks each
 * code up in the table ignoring ASCII case, then prefers the own name over the English one.
 * LanguageActionCaption combines a code with its English name for the menu caption.
 */
#include "core/i18n/language_names.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/i18n/translate.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

constexpr std::array<std::string_view, 198> kLanguageLines = {
    "",
    "aa Afar",
    "ab Abkhazian",
    "ae Avestan",
    "af Afrikaans",
    "ak Akan",
    "am Amharic",
    "an Aragonese",
    "ar Arabic",
    "as Assamese",
    "av Avaric",
    "ay Aymara",
    "az Azerbaijani",
    "ba Bashkir",
    "be Belarusian",
    "bg Bulgarian",
    "bh Bihari",
    "bi Bislama",
    "bm Bambara",
    "bn Bengali",
    "bo Tibetan",
    "br Breton",
    "bs Bosnian",
    "ca Catalan",
    "ce Chechen",
    "ch Chamorro",
    "co Corsican",
    "cr Cree",
    "cs Czech",
    "cv Chuvash",
    "cy Welsh",
    "da Danish",
    "de German",
    "de_AT Austrian German",
    "de_CH Swiss German",
    "dv Divehi",
    "dz Dzongkha",
    "ee Ewe",
    "el Greek",
    "en English",
    "en_AU Australian English",
    "en_CA Canadian English",
    "en_GB British English",
    "en_US American English",
    "eo Esperanto",
    "es Spanish",
    "es_GL Galician",
    "et Estonian",
    "eu Basque",
    "fa Persian",
    "ff Fulah",
    "fi Finnish",
    "fj Fijian",
    "fo Faroese",
    "fr French",
    "fr_BE Walloon",
    "fy Frisian",
    "ga Irish",
    "gd Gaelic",
    "gl Gallegan",
    "gn Guarani",
    "gu Gujarati",
    "gv Manx",
    "ha Hausa",
    "he Hebrew",
    "hi Hindi",
    "ho Hiri Motu",
    "hr Croatian",
    "ht Haitian",
    "hu Hungarian",
    "hy Armenian",
    "hz Herero",
    "ia Interlingua",
    "id Indonesian",
    "ie Interlingue",
    "ig Igbo",
    "ii Sichuan Yi",
    "ik Inupiaq",
    "io Ido",
    "is Icelandic",
    "it Italian",
    "iu Inuktitut",
    "ja Japanese",
    "jv Javanese",
    "ka Georgian",
    "kg Kongo",
    "ki Kikuyu",
    "kj Kuanyama",
    "kk Kazakh",
    "kl Greenlandic",
    "km Khmer",
    "kn Kannada",
    "ko Korean",
    "kr Kanuri",
    "ks Kashmiri",
    "ku Kurdish",
    "kw Cornish",
    "kv Komi",
    "ky Kirghiz",
    "la Latin",
    "lb Luxembourgish",
    "lg Ganda",
    "li Limburgan",
    "ln Lingala",
    "lo Lao",
    "lt Lithuanian",
    "lu Luba-Katanga",
    "lv Latvian",
    "me Montenegrin",
    "mg Malagasy",
    "mh Marshallese",
    "mi Maori",
    "mk Macedonian",
    "ml Malayalam",
    "mn Mongolian",
    "mo Moldavian",
    "mr Marathi",
    "ms Malay",
    "mt Maltese",
    "my Burmese",
    "na Nauru",
    "nb Norwegian Bokmaal",
    "nd Ndebele, North",
    "ne Nepali",
    "ng Ndonga",
    "nl Dutch",
    "nl_BE Flemish",
    "nn Norwegian Nynorsk",
    "no Norwegian",
    "nr Ndebele, South",
    "nv Navajo",
    "ny Chichewa",
    "oc Occitan",
    "oj Ojibwa",
    "om Oromo",
    "or Oriya",
    "os Ossetian",
    "pa Panjabi",
    "pi Pali",
    "pl Polish",
    "ps Pushto",
    "pt Portuguese",
    "pt_BR Brazilian Portuguese",
    "qu Quechua",
    "rm Raeto-Romance",
    "rn Rundi",
    "ro Romanian",
    "ru Russian",
    "rw Kinyarwanda",
    "sa Sanskrit",
    "sc Sardinian",
    "sd Sindhi",
    "se Northern Sami",
    "sg Sango",
    "si Sinhalese",
    "sk Slovak",
    "sl Slovenian",
    "sm Samoan",
    "sn Shona",
    "so Somali",
    "sq Albanian",
    "sr Serbian",
    "ss Swati",
    "st Sotho, Southern",
    "su Sundanese",
    "sv Swedish",
    "sw Swahili",
    "ta Tamil",
    "te Telugu",
    "tg Tajik",
    "th Thai",
    "ti Tigrinya",
    "tk Turkmen",
    "tl Tagalog",
    "tn Tswana",
    "to Tonga",
    "tr Turkish",
    "ts Tsonga",
    "tt Tatar",
    "tw Twi",
    "ty Tahitian",
    "ug Uighur",
    "uk Ukrainian",
    "ur Urdu",
    "uz Uzbek",
    "ve Venda",
    "vi Vietnamese",
    "vo Volapuk",
    "wa Walloon",
    "wo Wolof",
    "xh Xhosa",
    "yi Yiddish",
    "yo Yoruba",
    "za Zhuang",
    "zh Chinese",
    "zu Zulu",
    "zh_CHS Chinese - Simplified",
    "zh_CHT Chinese - Traditional",
};

// The own names of the languages the program has catalogues for (resources/po).
struct OwnName {
  std::string_view code;
  std::string_view name;
};
// These names are looked up by exact, case-sensitive code. "zh_CN" has no line in kLanguageLines,
// so only this table names it.
constexpr OwnName kOwnNames[] = {
    {"de", "Deutsch"},  {"en", "English"},     {"es", "Español"},
    {"fr", "Français"}, {"ja", "日本語"},      {"pt_BR", "Português (Brasil)"},
    {"ru", "Русский"},  {"zh_CN", "简体中文"},
};

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first line whose code equals `code` ignoring ASCII case, or -1.
int FindLanguageLine(std::string_view code) {
  // The first match wins, so the earlier of two lines with equal codes is the one used.
  for (size_t i = 0; i < kLanguageLines.size(); ++i) {
    if (EqualsIgnoringAsciiCase(LanguageLineCode(kLanguageLines[i]), code)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Drops leading and trailing bytes up to and including the space, which covers control characters.
// The unsigned cast keeps UTF-8 bytes of 0x80 and above, which a signed char would read as
// negative.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Caps a table name taken for a menu entry, counted in bytes.
constexpr size_t kMaxLanguageNameLength = 255;

}  // namespace

std::span<const std::string_view> LanguageNameLines() {
  return kLanguageLines;
}

std::string_view LanguageLineCode(std::string_view line) {
  // A line without a blank is all code; the empty line gives an empty code.
  return line.substr(0, line.find(' '));
}

std::string_view LanguageLineName(std::string_view line) {
  size_t blank = line.find(' ');
  return blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

std::string EnglishLanguageName(std::string_view code) {
  for (std::string_view line : kLanguageLines) {
    // This match is exact and case-sensitive, and a blank must follow the code. So "de" gives
    // "German" and not "Austrian German", and "DE" gives nothing.
    if (line.size() > code.size() && line.starts_with(code) && line[code.size()] == ' ') {
      return std::string(line.substr(code.size() + 1));
    }
  }
  return {};
}

std::string_view OwnLanguageName(std::string_view code) {
  for (const OwnName& own : kOwnNames) {
    if (own.code == code) return own.name;
  }
  return {};
}

// Example: folder "PT_br" matches "pt_BR Brazilian Portuguese" ignoring case, so the code becomes
// "pt_BR" and the entry reads "Português (Brasil) (pt_BR)". Folder "xx" matches no line, so its
// code stays "xx" and the entry is "(xx)". The entry's line is -1 in that case.
LanguageChoice SetupLanguages(const std::vector<std::string>& folders, std::string_view current) {
  LanguageChoice choice;
  for (const std::string& folder : folders) {
    const int line = FindLanguageLine(folder);
    const std::string_view text =
        line < 0 ? std::string_view() : kLanguageLines[static_cast<size_t>(line)];
    const std::string code = line < 0 ? folder : std::string(LanguageLineCode(text));
    std::string_view name = OwnLanguageName(code);
    if (name.empty()) name = LanguageLineName(text).substr(0, kMaxLanguageNameLength);
    choice.entries.push_back(
        {name.empty() ? "(" + folder + ")" : std::string(name) + " (" + code + ")", line, code});
    if (code == current) choice.selected = static_cast<int>(choice.entries.size()) - 1;
  }
  // The first entry that shows the code in brackets wins over a later one of the same code.
  const std::string bracketed = "(" + std::string(current) + ")";
  // This second pass replaces the choice of the first loop, which kept the last entry whose code
  // equals current. It takes the first entry whose text holds "(current)", and that also covers a
  // bare "(xx)" entry.
  for (size_t i = 0; i < choice.entries.size(); ++i) {
    if (choice.entries[i].text.find(bracketed) != std::string::npos) {
      choice.selected = static_cast<int>(i);
      break;
    }
  }
  return choice;
}

std::string SelectedLanguageCode(const LanguageEntry& entry) {
  return entry.code;
}

std::string LanguageActionCaption(std::string_view code) {
  const std::string inner = std::string(code) + " " + EnglishLanguageName(code);
  // Example: code "de" gives "... (de German)". For "xx" the inner text is "xx " and trims to
  // "xx". For an empty code it is " ", which trims to nothing, so the brackets end up empty.
  return _("语言") + "... (" + std::string(TrimBlanks(inner)) + ")";
}

std::vector<std::string> LocaleFolderNames(const std::string& locale_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // This overload reports errors through ec instead of throwing. A folder that cannot be read
  // yields no names.
  for (const auto& entry : std::filesystem::directory_iterator(locale_folder, ec)) {
    std::string name = entry.path().filename().string();
    // Hidden dot entries and plain files are skipped.
    if (name.starts_with('.') || !entry.is_directory(ec)) continue;
    names.push_back(std::move(name));
  }
  // Names are ordered ignoring ASCII case. Names that differ only in case then fall back to plain
  // byte order, so "DE" comes before "de" and the order does not depend on how the directory lists
  // them.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto lower_less = [](char x, char y) { return AsciiLower(x) < AsciiLower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lower_less)) {
      return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lower_less)) {
      return false;
    }
    return a < b;
  });
  return names;
}

}  // namespace quarvel
