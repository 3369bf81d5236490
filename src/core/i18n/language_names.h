// The known languages (code and English name, and their own names for the languages the
// program has catalogues for) and the entries of the language dialog built from the catalogue
// folders that exist.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The language lines "code name": an empty first line, then 197 languages. The dialog's
// entries refer to lines by their index here.
std::span<const std::string_view> LanguageNameLines();

// The code of a line (the text before its first blank) and its name (the rest after it).
std::string_view LanguageLineCode(std::string_view line);
std::string_view LanguageLineName(std::string_view line);

// The English name of a code: the rest of the first line that begins with the code and a
// blank (case-sensitive); empty when there is none.
std::string EnglishLanguageName(std::string_view code);

// The name a language has in itself ("Deutsch" for de), for the languages the program has
// catalogues for; empty for any other code. The code is compared exactly.
std::string_view OwnLanguageName(std::string_view code);

// One entry of the language list: its text, the index of its line (-1 for a folder whose code
// has no line) and the code it stands for.
struct LanguageEntry {
  std::string text;
  int line = -1;
  std::string code;
  bool operator==(const LanguageEntry&) const = default;
};

struct LanguageChoice {
  std::vector<LanguageEntry> entries;
  int selected = -1;  // the entry to preselect, -1 for none
};

// The entries for the catalogue folders in the given order: "name (code)" with the code as the
// line spells it for a folder whose name is a known code (ignoring ASCII case), the folder's
// name otherwise; the name is the language's own name where there is one, so that a reader
// finds their language whatever the current one, else the line's English name. A folder with
// neither shows as "(folder)". Preselected: the first entry whose text holds
// "(" + current + ")", else the entry whose code equals `current`, else none.
LanguageChoice SetupLanguages(const std::vector<std::string>& folders, std::string_view current);

// The code an entry stands for.
std::string SelectedLanguageCode(const LanguageEntry& entry);

// The caption of the language action: the translated "语言", "... (", the code and its English
// name (trimmed: a code without a name shows alone), ")".
std::string LanguageActionCaption(std::string_view code);

// The catalogue folders under locale_folder: directories only, names beginning with "."
// left out, sorted by name ignoring ASCII case so the list reads the same on every file
// system. Empty when the folder is missing.
std::vector<std::string> LocaleFolderNames(const std::string& locale_folder);

}  // namespace quarvel
