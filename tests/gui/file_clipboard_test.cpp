/*
 * Builds clipboard payloads for four paths and checks every format written, and what
 * ReadFileMimeData returns from it. It also reads payloads that carry only one format, and checks
 * that CopyFilesToClipboard puts the same payload on the system clipboard.
 */
#include "gui/fileops/file_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "gui/qt_print.h"

namespace quarvel {
namespace {

// Names that need percent-encoding in a URL, are not ASCII, or are not UTF-8 at all (the
// last: its URL carries the byte, its text shows U+FFFD).
const QByteArrayList kPaths = {"/tmp/two words.txt", "/tmp/a#b%c",
                               "/tmp/Gr\xc3\xbc\xc3\x9f"
                               "e/\xe6\x97\xa5.pdf",
                               "/tmp/x\xff.bin"};
// Each byte that needs escaping becomes an uppercase %XX: a space gives %20, # gives %23, % gives
// %25, each UTF-8 byte is escaped on its own, and the lone 0xFF byte gives %FF.
const QByteArray kUrls[] = {"file:///tmp/two%20words.txt", "file:///tmp/a%23b%25c",
                            "file:///tmp/Gr%C3%BC%C3%9Fe/%E6%97%A5.pdf", "file:///tmp/x%FF.bin"};
// plain_paths is compared with these strings, so reading the text format gives U+FFFD for the last
// path while both URL formats give back its 0xFF byte.
const QStringList kTexts = {QStringLiteral("/tmp/two words.txt"), QStringLiteral("/tmp/a#b%c"),
                            QStringLiteral("/tmp/Grüße/日.pdf"),
                            QStringLiteral("/tmp/x\uFFFD.bin")};

std::vector<ItemPath> Items() {
  std::vector<ItemPath> items;
  for (const QByteArray& path : kPaths) items.push_back(ItemPathOfNative(path));
  return items;
}

TEST(FileClipboard, PayloadsForCopyAndCut) {
  struct Case {
    bool cut;
    QByteArray gnome_head;
    QByteArray kde;
  };
  // Copy writes the head "copy" and KDE flag "0"; cut writes "cut" and "1".
  for (const Case& c : {Case{false, "copy", "0"}, Case{true, "cut", "1"}}) {
    SCOPED_TRACE(c.cut ? "cut" : "copy");
    const std::unique_ptr<QMimeData> data = MakeFileMimeData(Items(), c.cut);

    // The URI list ends every line with CRLF, the last one too; the GNOME list joins its lines
    // with a plain newline and adds none at the end.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              kUrls[0] + "\r\n" + kUrls[1] + "\r\n" + kUrls[2] + "\r\n" + kUrls[3] + "\r\n");
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              c.gnome_head + "\n" + kUrls[0] + "\n" + kUrls[1] + "\n" + kUrls[2] + "\n" + kUrls[3]);
    EXPECT_EQ(data->data(QStringLiteral("application/x-kde-cutselection")), c.kde);
    EXPECT_EQ(data->text(), kTexts.join(QLatin1Char('\n')));

    const FileMimePayload read = ReadFileMimeData(*data);
    EXPECT_EQ(read.uri_list_paths, kPaths);
    EXPECT_EQ(read.gnome_paths, kPaths);
    EXPECT_EQ(read.gnome_effect, QString::fromLatin1(c.gnome_head));
    EXPECT_EQ(read.kde_cut, c.cut);
    EXPECT_EQ(read.plain_paths, kTexts);
    EXPECT_EQ(read.IsCut(), c.cut);
    // Qt's own reader of the URI list agrees.
    ASSERT_EQ(data->urls().size(), kPaths.size());
    // toLocalFile decodes %23 and %25, giving back "/tmp/a#b%c".
    EXPECT_EQ(data->urls()[1].toLocalFile(), kTexts[1]);
  }
}

// Payloads written by file managers that offer only some formats, or other URLs.
TEST(FileClipboard, ReadsForeignPayloads) {
  QMimeData gnome_only;
  // Only the file URL becomes a path, with %20 decoded to a space; the https URL is dropped.
  gnome_only.setData(QStringLiteral("x-special/gnome-copied-files"),
                     "cut\nfile:///home/ann/a%20b\nhttps://example.org/x\n");
  FileMimePayload read = ReadFileMimeData(gnome_only);
  EXPECT_TRUE(read.IsCut());
  EXPECT_EQ(read.gnome_paths, QByteArrayList{"/home/ann/a b"});
  EXPECT_TRUE(read.uri_list_paths.isEmpty());
  // With no KDE format kde_cut stays empty, and IsCut still reports a cut from the GNOME head.
  EXPECT_FALSE(read.kde_cut.has_value());

  QMimeData uri_list_only;
  uri_list_only.setData(QStringLiteral("text/uri-list"),
                        "# a comment line\r\nfile:///srv/x\r\n\r\nfile:///srv/y");
  read = ReadFileMimeData(uri_list_only);
  EXPECT_FALSE(read.IsCut());
  EXPECT_EQ(read.uri_list_paths, (QByteArrayList{"/srv/x", "/srv/y"}));
}

TEST(FileClipboard, SystemClipboardCarriesThePayload) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  CopyFilesToClipboard(Items(), true);
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  const FileMimePayload read = ReadFileMimeData(*data);
  EXPECT_EQ(read.uri_list_paths, kPaths);
  EXPECT_EQ(read.gnome_paths, kPaths);
  EXPECT_TRUE(read.IsCut());

  // An empty selection leaves the clipboard as it was.
  CopyFilesToClipboard({}, false);
  // The clipboard still reports a cut, so the cut payload written before is still in place.
  EXPECT_TRUE(ReadFileMimeData(*clipboard->mimeData()).IsCut());
  // Clearing leaves the system clipboard empty for the tests that run after this one.
  clipboard->clear();
}

}  // namespace
}  // namespace quarvel
