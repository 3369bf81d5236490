#include "core/app/desktop_entries.h"

namespace quarvel {

std::string MimePackageText() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kMftMimeType +
         "\">\n"
         "    <comment>Quarvel MFT dump</comment>\n"
         "    <glob pattern=\"*.mft\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" +
         kJsonTreeMimeType +
         "\">\n"
         "    <comment>Disk usage tree (JSON export)</comment>\n"
         "    <sub-class-of type=\"application/json\"/>\n"
         "    <glob pattern=\"*.json\" weight=\"40\"/>\n"
         "    <magic priority=\"60\">\n"
         "      <match type=\"string\" value=\"[1,\" offset=\"0\">\n"
         "        <match type=\"string\" value=\"&quot;progname&quot;\" offset=\"4:64\"/>\n"
         "      </match>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"" +
         kSnapshotMimeType +
         "\">\n"
         "    <comment>Quarvel scan snapshot</comment>\n"
         "    <glob pattern=\"*.qvsnap\"/>\n"
         "    <magic priority=\"80\">\n"
         "      <match type=\"string\" value=\"QVSNAP\\r\\n\" offset=\"0\"/>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Folders are left to the file-manager actions: an entry listing inode/directory would become
// the default folder handler wherever none is set.
std::string DesktopEntryText(const std::string& exec_program, const std::string& icon) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quarvel\n"
         "GenericName=Disk Space Analyser\n"
         "Comment=Show where the disk space goes\n"
         "Keywords=disk;space;usage;treemap;NTFS;MFT;\n"
         "Exec=" +
         exec_program + " -- %F\nIcon=" + icon +
         "\nTerminal=false\n"
         "Categories=Qt;System;Filesystem;\n"
         "MimeType=" +
         kMftMimeType + ";text/csv;text/tab-separated-values;" + kJsonTreeMimeType + ";" +
         kSnapshotMimeType + ";\n";
}

}  // namespace quarvel
