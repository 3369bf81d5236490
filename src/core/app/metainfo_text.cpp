/*
 * Assembles the AppStream XML as one string of fixed tags, the id and MIME types from shared
 * constants, and translated elements. For each translatable text, Element writes an English
 * element followed by one element per translating language, marked with xml:lang. Every text,
 * English or translated, passes through XmlText, so a catalogue text holding & or < cannot break
 * the markup. The constants hold the English msgids that Element looks up in Translations.
 */
#include "core/app/metainfo_text.h"

#include "core/app/desktop_entries.h"
#include "core/app/launcher_quoting.h"

namespace quarvel {

namespace {

constexpr const char* kIntroduction =
    N_("Quarvel is a fast disk-space analyser. It reads a folder, a mounted file system, an "
       "NTFS volume or disk image (decoded straight from its Master File Table), an MFT dump, "
       "a CSV/TSV file list or a JSON tree export into an in-memory tree of every file and "
       "folder, and shows where the space goes.");

// Each feature becomes one li element of the description's list, in this order.
constexpr const char* kFeatures[] = {
    N_("A folder tree with sizes, shares of the parent folder, counts and dates"),
    N_("A cushion-shaded treemap that shows every file as a tile"),
    N_("Totals per file type, the largest files of all sources and their duplicates"),
    N_("Include and exclude filters, trash and delete with checks before every removal"),
    N_("Headless exports: CSV file lists, JSON trees, file-type totals, PNG treemaps and MFT "
       "dumps"),
};

// One element in English and once per language that translates it, each on a line of its
// own at `indent`.
std::string Element(const Translations& texts, const std::string& indent, const char* tag,
                    const char* msgid) {
  // The English element comes first and carries no xml:lang attribute.
  std::string xml = indent + "<" + tag + ">" + XmlText(texts.English(msgid)) + "</" + tag + ">\n";
  // Others yields only the languages that translate msgid, so a language without a translation
  // adds no line and readers fall back to the English element.
  for (const Translation& t : texts.Others(msgid)) {
    xml +=
        indent + "<" + tag + " xml:lang=\"" + t.code + "\">" + XmlText(t.text) + "</" + tag + ">\n";
  }
  return xml;
}

}  // namespace

std::string MetainfoText(const Translations& texts) {
  std::string features;
  // Six spaces indent the items under the ul element, which sits at four.
  for (const char* feature : kFeatures) features += Element(texts, "      ", "li", feature);
  // The first literal is wrapped in std::string so the following + operators join strings instead
  // of adding char pointers.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!-- AppStream description of the program for software centres. -->\n"
             "<component type=\"desktop-application\">\n"
             "  <id>") +
         kAppStreamId +
         "</id>\n"
         "  <metadata_license>FSFAP</metadata_license>\n" +
         Element(texts, "  ", "name", kProgramNameMessage) +
         Element(texts, "  ", "summary", kSummaryMessage) +
         "  <developer_name>The Quarvel developers</developer_name>\n"
         "  <description>\n" +
         Element(texts, "    ", "p", kIntroduction) + "    <ul>\n" + features +
         "    </ul>\n"
         "  </description>\n"
         "  <launchable type=\"desktop-id\">quarvel.desktop</launchable>\n"
         "  <provides>\n"
         "    <binary>quarvel</binary>\n"
         "    <mediatype>" +
         kMftMimeType +
         "</mediatype>\n"
         "    <mediatype>" +
         kJsonTreeMimeType +
         "</mediatype>\n"
         "    <mediatype>" +
         kSnapshotMimeType +
         "</mediatype>\n"
         "  </provides>\n"
         "  <categories>\n"
         "    <category>System</category>\n"
         "    <category>Filesystem</category>\n"
         "  </categories>\n"
         "  <content_rating type=\"oars-1.1\"/>\n"
         "</component>\n";
}

}  // namespace quarvel
