// The update check against a real HTTPS server on the loopback interface, with
// a certificate made for the test and trusted only by this process.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "RunTask.h"
#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "setup/UpdaterManager.h"

using namespace gm;
using namespace std::chrono_literals;

// Failure messages show texts as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A certificate with its private key. FeedServer needs both to answer, while the client side is
// given the certificate alone.
struct Credentials {
  QSslCertificate certificate;
  QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
Credentials makeCredentials() {
  // The folder is deleted when this function returns, so both files are read into memory before
  // that.
  QTemporaryDir dir;
  const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
  QProcess openssl;
  // The address is also given as subjectAltName, since the client compares it with the host in the
  // URL. -nodes leaves the key without a passphrase, so it can be read back without asking for
  // one.
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"});
  // waitForFinished() is also false when the tool could not be started, so a missing openssl ends
  // here too. The empty result comes with a recorded test failure.
  if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
    ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().toStdString();
    return {};
  }
  QFile c(cert), k(key);
  c.open(QIODevice::ReadOnly);
  k.open(QIODevice::ReadOnly);
  // The algorithm given to QSslKey has to match the "ec" key requested above, or the key is read
  // as null.
  return {QSslCertificate(c.readAll()), QSslKey(k.readAll(), QSsl::Ec)};
}

// What the server sends for one request; `raw` replaces the whole answer.
struct Answer {
  int status = 200;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  // When false, no size is announced and the end of the body is the close of the connection.
  bool contentLength = true;
  // Used to make a check run into its timeout. The request is still recorded.
  bool never = false;  // keep the connection open and say nothing
};

// A minimal HTTPS/1.1 server: one request per connection, answered by `route`.
class FeedServer : public QSslServer {
 public:
  explicit FeedServer(const Credentials& credentials) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(credentials.certificate);
    config.setPrivateKey(credentials.key);
    // The server asks its clients for no certificate. This has no effect on how the client checks
    // the server.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    setSslConfiguration(config);
    // One signal can stand for several waiting connections, so the handler takes them until none
    // is left.
    connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (auto* socket = qobject_cast<QSslSocket*>(nextPendingConnection())) serve(socket);
    });
    // Port 0 lets the system choose a free one, so parallel runs do not collide. url() reads the
    // chosen port back.
    EXPECT_TRUE(listen(QHostAddress::LocalHost, 0));
  }

  // The scheme can be changed to build an http address on the same port, which the redirect and
  // plain-address tests use.
  QUrl url(const QString& path, const QString& scheme = "https") const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(serverPort()).arg(path));
  }

  // Asked anew for each request, so a test can replace it, or change what it refers to, between
  // two checks. With no route set the answer is 404.
  std::function<Answer(const QString& path)> route;
  // Paths in order of arrival, noted before an answer is chosen. Tests use it to prove that a
  // request was or was not sent.
  QStringList requests;

 private:
  // Requests are answered in turn on a kept-alive connection; an answer without
  // a length ends at the close of the connection.
  void serve(QSslSocket* socket) {
    // A request can arrive in several pieces. The buffer is shared with the handler, so it keeps
    // the unfinished part between two signals for as long as the connection lives.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      // An empty line ends a request's headers, and the 4 removes that separator as well. "GET
      // /feed.json HTTP/1.1" splits into three words, of which the second is the path. Bodies are
      // not read, which is enough for GET requests.
      for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        buffer->remove(0, end + 4);
        const QString path = requestLine.value(1);
        requests << path;
        const Answer a = route ? route(path) : Answer{404};
        // Leaves the socket open and unanswered, and it is the client that has to give up.
        if (a.never) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
        if (a.contentLength) {
          out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        } else {
          out += "Connection: close\r\n";
        }
        out += "\r\n" + a.body;
        socket->write(out);
        if (!a.contentLength) {
          // Closing marks the end of this body, so it waits until both the plain and the encrypted
          // write buffers are empty. The return after it ignores further requests on a connection
          // that is about to close.
          connect(socket, &QSslSocket::encryptedBytesWritten, socket, [socket] {
            if (socket->encryptedBytesToWrite() == 0 && socket->bytesToWrite() == 0) socket->disconnectFromHost();
          });
          return;
        }
      }
    });
    // Deleting the socket also removes its handlers and with them the shared buffer.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  }
};

// Builds a complete, valid feed. In the raw string \n stays a backslash and an n, which the JSON
// parser then turns into a line break. The <b> tag is there to show later that notes are not
// treated as markup.
QByteArray feed(const QString& version, const QString& page = "https://example.org/glossmere") {
  return QStringLiteral(R"({"version": "%1", "releaseDate": "2026-12-01",
    "releaseNotes": "Faster lookups.\nFixes <b>the</b> tray menu.", "downloadPage": "%2"})")
      .arg(version, page)
      .toUtf8();
}

// For texts known to be versions: value() throws if parsing gave no result.
SemanticVersion v(const char* text) { return SemanticVersion::parse(QString::fromLatin1(text)).value(); }

// The certificate is made once and shared by the suite, while each test gets its own server on its
// own port with an empty request list.
class UpdateCheck : public ::testing::Test {
 protected:
  // Runs before the first fixture object, which matters because the `server` member dereferences
  // trusted_. The certificate joins the default TLS configuration of this process, so connections
  // made afterwards accept it.
  static void SetUpTestSuite() {
    trusted_ = new Credentials(makeCredentials());
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(trusted_->certificate);
    QSslConfiguration::setDefaultConfiguration(config);
  }
  static void TearDownTestSuite() { delete trusted_; }

  // Every call uses a new checker whose running version is 0.1.0, so expected results can be read
  // against that number. The server runs in this same thread, so waiting for the task must keep
  // the event loop going for an answer to come.
  UpdateCheckOutcome check(const QUrl& url, std::chrono::milliseconds timeout = 5s) {
    UpdateChecker checker(url, v("0.1.0"));
    checker.setTimeout(timeout);
    return test::runTask(checker.check(), 20000);
  }

  static Credentials* trusted_;
  FeedServer server{*trusted_};
};
Credentials* UpdateCheck::trusted_ = nullptr;

}  // namespace

// Compares all 225 ordered pairs of the 15 versions, so both directions and equality are covered.
// Numbers compare as numbers, which puts beta.2 before beta.11 and 0.2.0 before 0.10.0, and a
// pre-release comes before its release.
TEST(SemanticVersion, OrdersAsSemanticVersioningDoes) {
  const QStringList ascending{"0.0.9",       "0.1.0-alpha",     "0.1.0-alpha.1", "0.1.0-alpha.beta",
                              "0.1.0-beta",  "0.1.0-beta.2",    "0.1.0-beta.11", "0.1.0-rc.1",
                              "0.1.0",       "0.1.1",           "0.2.0",         "0.10.0",
                              "1.0.0",       "2.0.0",           "10.0.0"};
  for (qsizetype i = 0; i < ascending.size(); ++i) {
    for (qsizetype j = 0; j < ascending.size(); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(v(qPrintable(ascending[i])).compare(v(qPrintable(ascending[j]))), expected)
          << ascending[i].toStdString() << " vs " << ascending[j].toStdString();
    }
  }
  EXPECT_EQ(v("1.2.3+build.7").compare(v("1.2.3")), 0);  // build metadata has no precedence
  // Build metadata is ignored when comparing but is kept in the text.
  EXPECT_EQ(v("1.2.3-rc.1+x").toString(), "1.2.3-rc.1+x");
}

// Parsing is strict and repairs nothing: leading zeros, a "v" in front, spaces, empty identifiers
// and missing numbers all give no version.
TEST(SemanticVersion, RefusesWhatIsNotOne) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                          "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.x", "-1.2.3", "1.2.3-rc.1+a+b"})
    EXPECT_FALSE(SemanticVersion::parse(QString::fromLatin1(bad))) << bad;
}

TEST(ApplicationVersion, IsTheProjectVersion) {
  EXPECT_EQ(applicationVersion().toString(), QStringLiteral(GLOSSMERE_PROJECT_VERSION));
  // The checker refuses any other scheme, so a different address here would make every check fail.
  EXPECT_EQ(updateFeedURL().scheme(), "https");
}

// parse() returns either a feed or a text with the reason. Each document is wrong in one respect,
// and the reason has to name the field or the kind of error.
TEST(ReleaseFeed, NamesWhatIsWrongWithADocument) {
  // A field of the wrong type is reported like a missing one, as with the number 2 for "version".
  // "2.0" is a string but has two numbers instead of three, so it gets a different reason.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not JSON"},
      {"{\"version\": ", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"releaseDate": "2026-12-01", "releaseNotes": "", "downloadPage": "https://a.org"})", "\"version\""},
      {R"({"version": 2, "releaseDate": "2026-12-01", "releaseNotes": "", "downloadPage": "https://a.org"})",
       "\"version\""},
      {R"({"version": "2.0", "releaseDate": "2026-12-01", "releaseNotes": "", "downloadPage": "https://a.org"})",
       "not a semantic version"},
      {R"({"version": "2.0.0", "releaseDate": "1 Dec 2026", "releaseNotes": "", "downloadPage": "https://a.org"})",
       "\"releaseDate\""},
      {R"({"version": "2.0.0", "releaseDate": "2026-12-01", "downloadPage": "https://a.org"})", "\"releaseNotes\""},
      {R"({"version": "2.0.0", "releaseDate": "2026-12-01", "releaseNotes": "", "downloadPage": "http://a.org"})",
       "\"downloadPage\" is not an https address"},
      {R"({"version": "2.0.0", "releaseDate": "2026-12-01", "releaseNotes": "", "downloadPage": "file:///bin/sh"})",
       "\"downloadPage\" is not an https address"},
      {R"({"version": "2.0.0", "releaseDate": "2026-12-01", "releaseNotes": ""})", "\"downloadPage\""},
  };
  for (const auto& [doc, reason] : cases) {
    const auto parsed = ReleaseFeed::parse(QByteArray(doc));
    ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << doc;
    // Looks for a fragment, so the sentence around it can change without breaking the test.
    EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(reason)))
        << doc << " -> " << std::get<QString>(parsed).toStdString();
  }
  // A document that parses shows that the refusals above are not simply given to everything. Its
  // pre-release version is accepted as well.
  const auto good = ReleaseFeed::parse(feed("0.2.0-rc.1"));
  ASSERT_TRUE(std::holds_alternative<ReleaseFeed>(good));
  const auto& release = std::get<ReleaseFeed>(good);
  EXPECT_EQ(release.version.toString(), "0.2.0-rc.1");
  EXPECT_EQ(release.releaseDate, QDate(2026, 12, 1));
  EXPECT_EQ(release.downloadPage, QUrl("https://example.org/glossmere"));
}

TEST_F(UpdateCheck, ComparesTheFeedWithTheRunningVersion) {
  struct Case {
    const char* feedVersion;
    UpdateCheckOutcome::Kind kind;
  };
  // The running version is 0.1.0. A feed with 0.1.1-beta.1 is newer although it is a pre-release,
  // while 0.1.0-rc.3 comes before 0.1.0 and offers nothing.
  for (const Case& c : {Case{"0.1.0", UpdateCheckOutcome::Kind::upToDate},
                        Case{"0.2.0", UpdateCheckOutcome::Kind::updateAvailable},
                        Case{"0.1.1-beta.1", UpdateCheckOutcome::Kind::updateAvailable},
                        Case{"0.1.0-rc.3", UpdateCheckOutcome::Kind::upToDate},
                        Case{"0.0.9", UpdateCheckOutcome::Kind::upToDate}}) {
    server.route = [&](const QString&) {
      return Answer{200, feed(c.feedVersion), {{"Content-Type", "application/json"}}};
    };
    const UpdateCheckOutcome outcome = check(server.url("/feed.json"));
    EXPECT_EQ(outcome.kind, c.kind) << c.feedVersion << ": " << outcome.failureReason.toStdString();
    // The release is filled in even when there is nothing to update.
    ASSERT_TRUE(outcome.release) << c.feedVersion;
    EXPECT_EQ(outcome.release->version.toString(), c.feedVersion);
    EXPECT_EQ(outcome.runningVersion.toString(), "0.1.0");
  }
  // Five checks give five requests, so none is answered from a cache or sent twice.
  EXPECT_EQ(server.requests, QStringList(5, "/feed.json"));
}

TEST_F(UpdateCheck, EveryFailureHasAReason) {
  // Twice the limit of 1 MB, so the content is never looked at.
  const QByteArray twoMegabytes(2 * 1024 * 1024, 'x');
  struct Case {
    const char* name;
    Answer answer;
    const char* reason;
  };
  // The large body comes with and without an announced length. Without one the size shows only as
  // data arrives, so the limit has to hold while reading too. The redirect without a Location has
  // nowhere to go and must not count as an answer.
  const QList<Case> cases{
      {"malformed JSON", {200, "{\"version\": \"0.2.0\","}, "The update feed could not be read: it is not JSON."},
      {"valid JSON, wrong shape", {200, "{\"version\": \"0.2\"}"}, "\"version\" is not a semantic version"},
      {"huge body, announced", {200, twoMegabytes}, "The update feed is larger than 1 MB."},
      {"huge body, not announced", {200, twoMegabytes, {}, false}, "The update feed is larger than 1 MB."},
      {"not found", {404, "nope"}, "The update server answered with HTTP status 404."},
      {"server error", {500, ""}, "The update server answered with HTTP status 500."},
      {"redirect without a Location", {301, "moved"},
       "The update server answered with a redirect (HTTP status 301) to no address."},
  };
  for (const Case& c : cases) {
    server.route = [&](const QString&) { return c.answer; };
    const UpdateCheckOutcome outcome = check(server.url("/feed.json"));
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed) << c.name;
    // A failed outcome carries no release, so a window cannot offer a download after an error.
    EXPECT_FALSE(outcome.release) << c.name;
    EXPECT_TRUE(outcome.failureReason.contains(QString::fromUtf8(c.reason)))
        << c.name << ": " << outcome.failureReason.toStdString();
  }
}

TEST_F(UpdateCheck, FollowsHttpsRedirectsAndRefusesOthers) {
  server.route = [&](const QString& path) {
    if (path == "/old") return Answer{301, {}, {{"Location", server.url("/feed.json").toEncoded()}}};
    if (path == "/insecure") return Answer{302, {}, {{"Location", server.url("/feed.json", "http").toEncoded()}}};
    // "/hop/" has five characters, so mid(5) is the counter: "/hop/0" leads to "/hop/1" and so on
    // without end. These addresses are relative and must be resolved against the current one.
    if (path.startsWith("/hop/"))  // an endless chain of redirects
      return Answer{302, "moved", {{"Location", "/hop/" + QByteArray::number(path.mid(5).toInt() + 1)}}};
    return Answer{200, feed("0.3.0")};
  };
  const UpdateCheckOutcome moved = check(server.url("/old"));
  EXPECT_EQ(moved.kind, UpdateCheckOutcome::Kind::updateAvailable) << moved.failureReason.toStdString();

  server.requests.clear();
  const UpdateCheckOutcome insecure = check(server.url("/insecure"));
  EXPECT_EQ(insecure.kind, UpdateCheckOutcome::Kind::failed);
  EXPECT_TRUE(insecure.failureReason.startsWith("The update server redirected to an address that is not https"))
      << insecure.failureReason.toStdString();
  // Just the first request arrived, so the http address was refused before anything was sent to
  // it.
  EXPECT_EQ(server.requests, QStringList{"/insecure"});

  server.requests.clear();
  const UpdateCheckOutcome endless = check(server.url("/hop/0"));
  EXPECT_EQ(endless.failureReason, "The update server redirected too many times.");
  // The first request is not a redirect, which explains the one added to the maximum.
  EXPECT_EQ(server.requests.size(), UpdateChecker::kMaximumRedirects + 1) << server.requests.join(' ').toStdString();

  // A feed address that is not https is never fetched.
  server.requests.clear();
  const UpdateCheckOutcome plain = check(server.url("/feed.json", "http"));
  EXPECT_EQ(plain.failureReason, "The update feed address is not an https address.");
  EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(UpdateCheck, SlowDownAndUntrustedServersFail) {
  server.route = [](const QString&) { return Answer{.never = true}; };
  QElapsedTimer clock;
  clock.start();
  const UpdateCheckOutcome slow = check(server.url("/feed.json"), 400ms);
  // The lower limit shows that the checker really waited its 400 ms. The upper one shows that the
  // shorter timeout was used and not the 5 seconds that check() has by default.
  EXPECT_GE(clock.elapsed(), 400);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(slow.kind, UpdateCheckOutcome::Kind::failed);
  EXPECT_EQ(slow.failureReason, "The update server did not answer within 0.4 seconds.");

  // Server down: nothing listens on the port any more.
  const QUrl gone = server.url("/feed.json");
  // The address was built before this call because serverPort() gives 0 once the server has
  // stopped listening.
  server.close();
  const UpdateCheckOutcome down = check(gone);
  EXPECT_EQ(down.kind, UpdateCheckOutcome::Kind::failed);
  EXPECT_TRUE(down.failureReason.startsWith("Could not reach the update server: ")) << down.failureReason.toStdString();
  EXPECT_TRUE(down.failureReason.contains("refused", Qt::CaseInsensitive)) << down.failureReason.toStdString();

  // A certificate nobody vouches for is a failure, not a warning to click away.
  const Credentials stranger = makeCredentials();
  FeedServer impostor(stranger);
  impostor.route = [](const QString&) { return Answer{200, feed("9.0.0")}; };
  const UpdateCheckOutcome untrusted = check(impostor.url("/feed.json"));
  EXPECT_EQ(untrusted.kind, UpdateCheckOutcome::Kind::failed);
  EXPECT_TRUE(untrusted.failureReason.startsWith("Could not reach the update server: "))
      << untrusted.failureReason.toStdString();
}

// One controller and one window go through a timeout, an available update and an up-to-date
// answer. This also checks that each outcome replaces what the previous one showed.
TEST_F(UpdateCheck, WindowShowsEachOutcomeAndARunningCheckIsOnlyBroughtForward) {
  QByteArray body = feed("0.2.0");
  // Both variables are captured by reference in the route, so changing them changes the next
  // answer without a new route.
  bool hold = true;
  server.route = [&](const QString&) { return hold ? Answer{.never = true} : Answer{200, body}; };
  UpdateController controller(server.url("/feed.json"), v("0.1.0"));
  controller.checker().setTimeout(3s);
  QList<QUrl> opened;
  controller.checkForUpdates();
  UpdateWindow& window = controller.window();
  // Replaces the opening of a browser with a list, so the click on the download button can be
  // checked.
  window.openUrl = [&](const QUrl& url) {
    opened << url;
    return true;
  };
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isBusy());
  EXPECT_EQ(window.headline(), "Checking for updates…");
  // The first request has to have arrived before the second click. Otherwise a count of 1 further
  // down would not show which click sent it.
  ASSERT_TRUE(test::waitUntil([&] { return server.requests.size() == 1; }));

  // A second click while the first check runs starts nothing new.
  window.hide();
  controller.checkForUpdates();
  EXPECT_TRUE(window.isVisible());
  // Gives a second request time to arrive if one had been started by mistake.
  test::spinFor(200ms);
  EXPECT_EQ(server.requests.size(), 1);
  // The limit of 6 seconds is longer than the checker's 3, so the checker's own timeout ends the
  // wait.
  ASSERT_TRUE(test::waitUntil([&] { return !controller.isChecking(); }, 6s));
  EXPECT_EQ(window.headline(), "Could not check for updates");
  EXPECT_EQ(window.details(), "The update server did not answer within 3 seconds.");

  hold = false;
  controller.checker().setTimeout(5s);
  controller.checkForUpdates();
  ASSERT_TRUE(test::waitUntil([&] { return !controller.isChecking(); }));
  // One request from the check that timed out and one from this check.
  EXPECT_EQ(server.requests.size(), 2);
  EXPECT_EQ(window.headline(), "Glossmere 0.2.0 is available");
  EXPECT_TRUE(window.details().startsWith("You have version 0.1.0. Version 0.2.0 was released on "));
  EXPECT_EQ(window.releaseNotes(), "Faster lookups.\nFixes <b>the</b> tray menu.");  // shown as text, not markup
  ASSERT_TRUE(window.downloadButton()->isVisible());
  window.downloadButton()->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/glossmere")});

  // The feed now has the running version, so the button and the notes from 0.2.0 have to
  // disappear.
  body = feed("0.1.0");
  controller.checkForUpdates();
  ASSERT_TRUE(test::waitUntil([&] { return !controller.isChecking(); }));
  EXPECT_EQ(window.details(), "Glossmere 0.1.0 is the newest version.");
  EXPECT_FALSE(window.downloadButton()->isVisible());
  EXPECT_TRUE(window.releaseNotes().isEmpty());
  window.closeButton()->click();
  EXPECT_FALSE(window.isVisible());
}

// The first line holds only as long as no earlier test in this process has called shared(). The
// controller is wired to the same feed address and version that the application functions return.
TEST(UpdaterManager, IsMadeOnFirstUseOnly) {
  EXPECT_EQ(UpdaterManager::existing(), nullptr);
  UpdaterManager& first = UpdaterManager::shared();
  EXPECT_EQ(UpdaterManager::existing(), &first);
  EXPECT_EQ(&UpdaterManager::shared(), &first);
  EXPECT_EQ(&first.controller(), &UpdaterManager::shared().controller());
  EXPECT_EQ(first.controller().checker().feedUrl(), updateFeedURL());
  EXPECT_EQ(first.controller().checker().runningVersion().toString(), applicationVersion().toString());
  EXPECT_FALSE(first.controller().isChecking());  // creating it checks nothing
}

TEST(UpdateWindowPlacement, OpensCentredAndEscapeClosesIt) {
  UpdateWindow window;
  window.bringToFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint offset = window.frameGeometry().center() - area.center();
  // Two pixels of Manhattan distance leave room for rounding: an offset of (1, 1) passes and (2,
  // 1) does not.
  EXPECT_LE(offset.manhattanLength(), 2) << window.frameGeometry().x() << "," << window.frameGeometry().y();

  // Escape is the Close button, wherever the focus is in the window.
  for (QWidget* focus : {static_cast<QWidget*>(window.closeButton()), static_cast<QWidget*>(&window)}) {
    window.bringToFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
  }
}

// The reference is a window opened in the target appearance. A second window opens in the other
// one, is switched while visible, and must then match it pixel for pixel.
TEST(UpdateWindowAppearance, SwitchingWhileOpenRedrawsAllOfIt) {
  const UpdateCheckOutcome failed{UpdateCheckOutcome::Kind::failed, v("0.1.0"), std::nullopt, "No network"};
  for (const bool toDark : {true, false}) {
    AppearanceMode::apply(toDark ? AppearanceMode::dark : AppearanceMode::light);
    UpdateWindow fresh;
    fresh.showOutcome(failed);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    const QImage expected = fresh.grab().toImage();

    AppearanceMode::apply(toDark ? AppearanceMode::light : AppearanceMode::dark);
    UpdateWindow window;
    window.showOutcome(failed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppearanceMode::apply(toDark ? AppearanceMode::dark : AppearanceMode::light);
    // Lets the event loop deliver the repaints before the picture is taken.
    test::spinFor(30ms);
    const test::ImageDifference d = test::imageDifference(window.grab().toImage(), expected);
    EXPECT_EQ(d.count, 0) << (toDark ? "to dark" : "to light") << ": first at " << d.first.x() << "," << d.first.y();
  }
  // The appearance belongs to the whole process, so it is set back for tests that run later.
  AppearanceMode::apply(AppearanceMode::system);
}

TEST(UpdateWindowScreenshots, EveryOutcomeLightAndDark) {
  UpdateCheckOutcome upToDate{UpdateCheckOutcome::Kind::upToDate, v("0.1.0"), std::nullopt, {}};
  ReleaseFeed release{v("0.2.0"), QDate(2026, 12, 1),
                      "What’s new:\n• Faster lookups in GTK applications.\n• The setup guide remembers your hotkey.",
                      QUrl("https://example.org/glossmere")};
  upToDate.release = release;
  // Changes the copy, so `release` keeps 0.2.0 for the available outcome below. An up-to-date
  // result has a release too, as a real check gives one.
  upToDate.release->version = v("0.1.0");
  const UpdateCheckOutcome available{UpdateCheckOutcome::Kind::updateAvailable, v("0.1.0"), release, {}};
  const UpdateCheckOutcome failed{UpdateCheckOutcome::Kind::failed, v("0.1.0"), std::nullopt,
                                  "Could not reach the update server: Host glossmere.app not found"};
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  for (const bool dark : {false, true}) {
    AppearanceMode::apply(dark ? AppearanceMode::dark : AppearanceMode::light);
    const QList<std::pair<QString, std::optional<UpdateCheckOutcome>>> states{
        {"update-checking", std::nullopt}, {"update-up-to-date", upToDate},
        {"update-available", available},   {"update-failed", failed}};
    for (const auto& [name, outcome] : states) {
      UpdateWindow window;
      // Without an outcome the window stays as it was constructed, and that is the picture saved
      // as "update-checking".
      if (outcome) window.showOutcome(*outcome);
      window.show();
      ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
      const QImage shot = window.grab().toImage();
      // A window that collapsed to almost nothing would still save as a valid PNG, so a least
      // height is required.
      EXPECT_GT(shot.height(), 60) << name.toStdString();
      EXPECT_TRUE(shot.save(dir.filePath(name + (dark ? "-dark.png" : "-light.png"))));
    }
  }
  AppearanceMode::apply(AppearanceMode::system);
}
