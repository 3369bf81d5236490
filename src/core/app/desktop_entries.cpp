#include "core/app/desktop_entries.h"

#include "core/app/launcher_quoting.h"

namespace quarvel {

namespace {

// The MIME types' descriptions, which file managers show as the kind of a file.
constexpr const char* kMftComment = N_("Quarvel MFT dump");
constexpr const char* kJsonTreeComment = N_("Disk usage tree (JSON export)");
constexpr const char* kSnapshotComment = N_("Quarvel scan snapshot");

// A type's <comment> in English and one per language, as shared-mime-info reads them.
std::string MimeComments(const Translations& texts, const char* msgid) {
  std::string xml = "    <comment>" + XmlText(texts.English(msgid)) + "</comment>\n";
  for (const Translation& t : texts.Others(msgid)) {
    xml += "    <comment xml:lang=\"" + t.code + "\">" + XmlText(t.text) + "</comment>\n";
  }
  return xml;
}

// A keyword list ends with its separator; a translation that forgot it would run into the
// next key otherwise.
std::string KeywordList(std::string text) {
  if (!text.empty() && text.back() != ';') text += ';';
  return text;
}

// "Key=English" and "Key[code]=translation" lines of one localised desktop entry key.
std::string LocalisedKey(const Translations& texts, const char* key, const char* msgid,
                         bool is_list = false) {
  auto value = [&](std::string text) {
    return DesktopStringValue(is_list ? KeywordList(std::move(text)) : text);
  };
  std::string lines = std::string(key) + "=" + value(texts.English(msgid)) + "\n";
  for (const Translation& t : texts.Others(msgid)) {
    lines += std::string(key) + "[" + t.code + "]=" + value(t.text) + "\n";
  }
  return lines;
}

}  // namespace

std::string MimePackageText(const Translations& texts) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kMftMimeType + "\">\n" + MimeComments(texts, kMftComment) +
         "    <glob pattern=\"*.mft\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" +
         kJsonTreeMimeType + "\">\n" + MimeComments(texts, kJsonTreeComment) +
         "    <sub-class-of type=\"application/json\"/>\n"
         "    <glob pattern=\"*.json\" weight=\"40\"/>\n"
         "    <magic priority=\"60\">\n"
         "      <match type=\"string\" value=\"[1,\" offset=\"0\">\n"
         "        <match type=\"string\" value=\"&quot;progname&quot;\" offset=\"4:64\"/>\n"
         "      </match>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" +
         kSnapshotMimeType + "\">\n" + MimeComments(texts, kSnapshotComment) +
         "    <glob pattern=\"*.qvsnap\"/>\n"
         "    <magic priority=\"80\">\n"
         "      <match type=\"string\" value=\"QVSNAP\\r\\n\" offset=\"0\"/>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Folders are left to the file-manager actions: an entry listing inode/directory would become
// the default folder handler wherever none is set.
std::string DesktopEntryText(const std::string& exec_program, const std::string& icon,
                             const Translations& texts) {
  return "[Desktop Entry]\n"
         "Type=Application\n" +
         LocalisedKey(texts, "Name", kProgramNameMessage) +
         LocalisedKey(texts, "GenericName", kGenericNameMessage) +
         LocalisedKey(texts, "Comment", kSummaryMessage) +
         LocalisedKey(texts, "Keywords", kKeywordsMessage, true) + "Exec=" + exec_program +
         " -- %F\nIcon=" + icon +
         "\nTerminal=false\n"
         "Categories=Qt;System;Filesystem;\n"
         "MimeType=" +
         kMftMimeType + ";text/csv;text/tab-separated-values;" + kJsonTreeMimeType + ";" +
         kSnapshotMimeType + ";\n";
}

}  // namespace quarvel
