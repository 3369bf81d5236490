/*
 * Exercises UpdateChecker against CannedServer, a local HTTP server that returns one fixed answer
 * and records request lines. It also tests VersionNumber and the UpdateBar that shows a found
 * update. Each checker is pointed at a server with SetBaseUrl and optionally given a short
 * timeout. It is then started with CheckNow for a user-requested check, or with CheckDaily and a
 * settings file for the automatic one. The Check helper records which of updateAvailable, noUpdate
 * and failed fired before finished.
 */
#include "gui/system/update_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/app/settings.h"
#include "gui/system/theme.h"
#include "gui/window/update_bar.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A web server on 127.0.0.1 that answers every request with one canned response (or never,
// when silent) and keeps the request lines it received.
class CannedServer {
 public:
  explicit CannedServer(QByteArray response, bool silent = false)
      : response_(std::move(response)), silent_(silent) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket is the connection's context, so the handler is dropped when that socket is
        // deleted.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          received_ += socket->readAll();
          // Bytes are gathered across readyRead calls until the blank line that ends the headers.
          // A silent server keeps gathering and never answers, so the client must give up on its
          // own.
          if (!received_.contains("\r\n\r\n") || silent_) return;
          // Only the request line, such as "GET /path HTTP/1.1", is kept for the tests to compare.
          requests_ << QString::fromLatin1(received_.left(received_.indexOf("\r\n")));
          received_.clear();
          socket->write(response_);
          // Closing after the write ends the answer, matching its Connection: close header; Qt
          // sends pending data before it closes.
          socket->disconnectFromHost();
        });
      }
    });
  }

  QUrl Url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
  const QStringList& requests() const { return requests_; }

 private:
  QTcpServer server_;
  QByteArray response_, received_;
  bool silent_;
  QStringList requests_;
};

// Content-Length is the body size, so "VERSION=0\n" gives 10.
QByteArray Ok(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// What a check reported, waited for until it finished.
struct Outcome {
  // Empty strings below mean the matching signal never fired; finished is false only if the wait
  // ran out.
  bool finished = false;
  QString update_version;
  QUrl update_url;
  QString no_update;
  QString failure;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("quarvel-update-" + std::to_string(::getpid()) + ".ini");
    fs::remove(path_);
    ini_ = std::make_unique<SettingsFile>(path_.string());
  }
  void TearDown() override { fs::remove(path_); }

  // Runs one check through `start` and collects its signals.
  template <typename Start>
  Outcome Check(UpdateChecker& checker, Start start) {
    Outcome outcome;
    // Connections made with this local context end when Check returns, so a later Check on the
    // same checker cannot write into this Outcome.
    QObject context;
    QObject::connect(&checker, &UpdateChecker::updateAvailable, &context,
                     [&](const QString& version, const QUrl& url) {
                       outcome.update_version = version;
                       outcome.update_url = url;
                     });
    QObject::connect(&checker, &UpdateChecker::noUpdate, &context,
                     [&](const QString& message) { outcome.no_update = message; });
    QObject::connect(&checker, &UpdateChecker::failed, &context,
                     [&](const QString& message) { outcome.failure = message; });
    QSignalSpy finished(&checker, &UpdateChecker::finished);
    start();
    // The spy exists before start(), so a finished signal emitted during start() is counted and
    // not waited for; otherwise the wait lasts up to 10 s.
    outcome.finished = finished.count() > 0 || finished.wait(10000);
    return outcome;
  }

  // Days from a fixed origin to the current date; the checker stores LastUpdateCheck on the same
  // scale.
  qint64 Today() const { return QDate(1899, 12, 30).daysTo(QDate::currentDate()); }

  fs::path path_;
  std::unique_ptr<SettingsFile> ini_;
};

TEST(UpdateAnswer, VersionsCompareAsDecimalNumbers) {
  // The comparison is decimal, not dotted: 4.2 is greater than 4.19.
  EXPECT_GT(VersionNumber("4.2"), VersionNumber("4.19"));
  // Blanks around a number are accepted. Anything else that is not one plain decimal, such as an
  // empty string, a comma, a second dot or "inf", reads as 0.
  const std::pair<const char*, double> cases[] = {
      {"4.19", 4.19}, {" 5.0 ", 5.0}, {"", 0}, {"v5", 0}, {"4,2", 0}, {"1.2.3", 0}, {"inf", 0}};
  for (const auto& [text, number] : cases) EXPECT_DOUBLE_EQ(VersionNumber(text), number) << text;
}

// The body holds an embedded NUL, so it is wrapped using sizeof minus the terminator; read as a C
// string, it would end at the NUL.
constexpr char kGarbled[] = "<html>\0\xff\xfe=VERSION</html>\nVERSION 99\n";

// A check the user asked for, against answers of every kind.
TEST_F(UpdateCheckTest, ManualCheckReportsEveryAnswer) {
  // An answer naming the running version must count as no update.
  const QString same = RunningVersion();
  struct Case {
    const char* name;
    QByteArray response;
    QString version{};  // of an announced update; empty when none
    QString url{};
    bool failure = false;
  } cases[] = {
      {"newer", Ok("VERSION=99.1\nINFOURL=https://quarvel.example/news\n"), "99.1",
       "https://quarvel.example/news"},
      {"same version", Ok("VERSION=" + same.toUtf8() + "\nINFOURL=https://quarvel.example/\n")},
      // Keys are case-sensitive, a later line wins, a value may hold "=", CR LF line ends.
      {"later line wins",
       Ok("VERSION=99.5\r\nversion=1\r\nINFOURL=https://a.example/\r\nVERSION=99.7\r\n"
          "INFOURL=https://b.example/?page=2\r\n"),
       "99.7", "https://b.example/?page=2"},
      {"newer without a page", Ok("VERSION=99.1\n")},
      {"newer with a page that is no web page", Ok("VERSION=99.1\nINFOURL=file:///etc/passwd\n")},
      {"garbled", Ok(QByteArray(kGarbled, sizeof kGarbled - 1))},
      {"server error",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server(c.response);
    UpdateChecker checker;
    checker.SetBaseUrl(server.Url());
    const Outcome outcome = Check(checker, [&] { checker.CheckNow(*ini_); });
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.update_version, c.version);
    EXPECT_EQ(outcome.update_url, c.url.isEmpty() ? QUrl() : QUrl(c.url));
    // Every case that announces nothing and does not fail must report the no-update message. That
    // includes a newer version without an INFOURL, or with a file: address.
    const bool quiet_news = c.version.isEmpty() && !c.failure;
    EXPECT_EQ(outcome.no_update, quiet_news ? QStringLiteral("No update found.") : QString());
    EXPECT_EQ(!outcome.failure.isEmpty(), c.failure) << outcome.failure.toStdString();
  }
}

TEST_F(UpdateCheckTest, RequestCarriesTheVersionAndMarksOnlyTheFirstCheck) {
  CannedServer server(Ok("VERSION=0\n"));
  UpdateChecker checker;
  checker.SetBaseUrl(server.Url());
  ASSERT_TRUE(Check(checker, [&] { checker.CheckNow(*ini_); }).finished);
  ASSERT_TRUE(Check(checker, [&] { checker.CheckNow(*ini_); }).finished);
  ASSERT_EQ(server.requests().size(), 2);
  const QString ver = QUrl::toPercentEncoding(RunningVersion());
  // Both checks reach the server. Only the first request carries newinstall=1, and the version is
  // percent-encoded into the query.
  EXPECT_EQ(server.requests()[0],
            "GET /files/quarvelversion.php?ver=" + ver + "&newinstall=1 HTTP/1.1");
  EXPECT_EQ(server.requests()[1], "GET /files/quarvelversion.php?ver=" + ver + " HTTP/1.1");
}

TEST_F(UpdateCheckTest, FailuresAreReportedOnlyForAManualCheck) {
  // A port nothing listens on: the connection is refused.
  QUrl refused;
  {
    // This server closes when the block ends, leaving a port on which nothing listens, so the
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    refused = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
  }
  // The silent server accepts and reads but never answers, so only the timeout ends that check.
  CannedServer silent("", true);
  for (const QUrl& url : {refused, silent.Url()}) {
    SCOPED_TRACE(url.toString().toStdString());
    UpdateChecker checker;
    checker.SetBaseUrl(url);
    // The short timeout keeps the silent case from running long.
    checker.SetTimeout(std::chrono::milliseconds(300));
    const Outcome manual = Check(checker, [&] { checker.CheckNow(*ini_); });
    ASSERT_TRUE(manual.finished);
    EXPECT_TRUE(manual.failure.startsWith("Error while checking for updates: "))
        << manual.failure.toStdString();
    // The message must hold details after the fixed prefix, not the prefix alone.
    EXPECT_GT(manual.failure.size(), QStringLiteral("Error while checking for updates: ").size());

    ini_->WriteInteger(kMainSection, "LastUpdateCheck", Today() - 1);
    const Outcome automatic = Check(checker, [&] { EXPECT_TRUE(checker.CheckDaily(*ini_, true)); });
    ASSERT_TRUE(automatic.finished);
    // The same failure in an automatic check emits no failed message.
    EXPECT_EQ(automatic.failure, QString());
    // Written before the request: a failed automatic check is not repeated the same day.
    EXPECT_EQ(ini_->ReadInteger(kMainSection, "LastUpdateCheck", 0), Today());
  }
}

TEST_F(UpdateCheckTest, AutomaticCheckRunsOnceADayWhileTheOptionIsOn) {
  CannedServer server(Ok("VERSION=99.1\nINFOURL=https://quarvel.example/news\n"));
  UpdateChecker checker;
  checker.SetBaseUrl(server.Url());

  // With the option off, nothing is sent and LastUpdateCheck is not written.
  EXPECT_FALSE(checker.CheckDaily(*ini_, false));
  EXPECT_FALSE(ini_->HasKey(kMainSection, "LastUpdateCheck"));

  ini_->WriteInteger(kMainSection, "LastUpdateCheck", Today());
  EXPECT_FALSE(checker.CheckDaily(*ini_, true));
  // The wait gives a wrongly sent request time to reach the server before checking that none
  // arrived.
  QTest::qWait(100);
  EXPECT_TRUE(server.requests().isEmpty());

  ini_->WriteInteger(kMainSection, "LastUpdateCheck", Today() - 1);
  const Outcome news = Check(checker, [&] { EXPECT_TRUE(checker.CheckDaily(*ini_, true)); });
  ASSERT_TRUE(news.finished);
  EXPECT_EQ(news.update_version, "99.1");
  ASSERT_EQ(server.requests().size(), 1);
  // This automatic request carries no newinstall flag.
  EXPECT_FALSE(server.requests()[0].contains("newinstall"));
  // The day is on disk, so the next start today sends nothing either.
  SettingsFile reread(path_.string());
  reread.Load();
  EXPECT_EQ(reread.ReadInteger(kMainSection, "LastUpdateCheck", 0), Today());
  EXPECT_FALSE(checker.CheckDaily(reread, true));

  // An automatic check without news says nothing.
  CannedServer quiet(Ok("VERSION=1\n"));
  // The same checker is reused with a server whose version is not newer.
  checker.SetBaseUrl(quiet.Url());
  ini_->WriteInteger(kMainSection, "LastUpdateCheck", Today() - 1);
  const Outcome nothing = Check(checker, [&] { EXPECT_TRUE(checker.CheckDaily(*ini_, true)); });
  ASSERT_TRUE(nothing.finished);
  EXPECT_EQ(nothing.no_update, QString());
  // The request was sent, so the empty no_update shows that the automatic check stayed silent
  // rather than not running.
  EXPECT_EQ(quiet.requests().size(), 1);
}

// Takes the addresses QDesktopServices would hand to the browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Q_INVOKABLE lets setUrlHandler call Open by its name.
  Q_INVOKABLE void Open(const QUrl& url) { urls << url; }
  QList<QUrl> urls;
};

TEST(UpdateBar, AnnouncesTheVersionOpensThePageAndCanBeDismissed) {
  UrlCatcher catcher;
  // Links with the https scheme go to the catcher instead of the system browser.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  UpdateBar bar;
  EXPECT_TRUE(bar.isHidden());
  bar.ShowUpdate(QStringLiteral("5.0"), QUrl(QStringLiteral("https://quarvel.example/news")));
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.lblUpdateAvailable->text(),
            "Update available (v5.0). Click \"View update\" to find out more.");
  EXPECT_EQ(bar.btnViewUpdate->toolTip(), "https://quarvel.example/news");
  EXPECT_FALSE(bar.btnViewUpdate->accessibleName().isEmpty());
  EXPECT_FALSE(bar.btnDismiss->accessibleName().isEmpty());
  QTest::mouseClick(bar.btnViewUpdate, Qt::LeftButton);
  // The handler is removed before the catcher is destroyed at the end of the test.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://quarvel.example/news"))});
  QTest::mouseClick(bar.btnDismiss, Qt::LeftButton);
  EXPECT_TRUE(bar.isHidden());
}

// Relative luminance: each sRGB channel is linearised, then weighted. White gives 1 and black
// gives 0.
double Luminance(const QColor& color) {
  auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
         0.0722 * channel(color.blueF());
}

// The contrast ratio runs from 1 to 21; black on white gives (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(UpdateBar, TextStaysReadableOnTheGradientInBothThemes) {
  // SetupQuarvelTheme changes the application palette, so the palette is saved here and restored
  // at the end for later tests.
  const QPalette saved = QApplication::palette();
  for (int uitheme : {1, 2}) {
    SetupQuarvelTheme(uitheme);
    const QPalette palette = QApplication::palette();
    const auto [from, to] = UpdateBar::GradientColors(palette);
    // Both ends of the gradient must give the window text a ratio of at least 4.5.
    for (const QColor& background : {from, to}) {
      EXPECT_GE(Contrast(palette.color(QPalette::WindowText), background), 4.5)
          << "theme " << uitheme << " background " << background.name().toStdString();
    }
  }
  QApplication::setPalette(saved);
}

}  // namespace
}  // namespace quarvel

#include "update_check_test.moc"
