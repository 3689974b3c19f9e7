// Preparing a pair whose dictionaries are missing, through a fake PackageKit session
// service on the test's session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>

#include "platform/translation/TranslationEngine.h"
#include "support/RunTask.h"
#include "support/TestEnv.h"

// Prepares the English to Spanish pair from an empty dictionary folder and checks the outcome
// through the engine's status, the session's error text and the requests the fake service
// recorded. The fake answers InstallPackageNames on the session bus, either by copying
// dictionaries into the folder the engine reads or by refusing with a given reason. Each test
// creates its Preparation first, because the fake needs that folder's path; the last test creates
// no fake, so the call finds no service.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

// Installs a package by copying its dictionaries from the system into the test's folder.
class FakePackageKit : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Modify")

 public:
  // The named connection is separate from the process's shared sessionBus() one. The object is
  // exported before the service name is claimed, so whoever sees the name also finds the object,
  // and registered_ is true only if both steps succeed.
  FakePackageKit(QString folder, QString refusal) : folder_(std::move(folder)), refusal_(std::move(refusal)) {
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-packagekit")));
    registered_ = bus_->registerObject(QStringLiteral("/org/freedesktop/PackageKit"), this,
                                       QDBusConnection::ExportAllSlots) &&
                  bus_->registerService(QStringLiteral("org.freedesktop.PackageKit"));
  }
  // Gives the service name back, so that a later test in this process can claim it again or find
  // PackageKit absent.
  ~FakePackageKit() override {
    bus_->unregisterService(QStringLiteral("org.freedesktop.PackageKit"));
    bus_->unregisterObject(QStringLiteral("/org/freedesktop/PackageKit"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-packagekit"));
  }
  bool registered() const { return registered_; }
  QList<QStringList> requests;

 public slots:
  // Qt D-Bus leaves the trailing QDBusMessage out of the method's signature and fills it with the
  // incoming call, which the error reply is made from.
  void InstallPackageNames(uint xid, const QStringList& packages, const QString& interaction, const QDBusMessage& msg) {
    Q_UNUSED(xid);
    Q_UNUSED(interaction);
    requests.append(packages);
    if (!refusal_.isEmpty()) {
      bus_->send(msg.createErrorReply(QStringLiteral("org.freedesktop.PackageKit.Modify.Cancelled"), refusal_));
      return;
    }
    for (const QString& package : packages) {
      // The copy results are not checked: the installing test needs both dictionaries present in
      // /usr/share/dictd on the machine.
      const QString name = package.mid(5);  // "dict-freedict-eng-spa" brings freedict-eng-spa
      for (const char* ext : {".index", ".dict.dz"})
        QFile::copy("/usr/share/dictd/" + name + ext, folder_ + "/" + name + ext);
    }
  }

 private:
  QString folder_, refusal_;
  std::unique_ptr<QDBusConnection> bus_;
  bool registered_ = false;
};

struct Preparation {
  QTemporaryDir dictd;
  std::shared_ptr<TranslationEngine> engine;
  std::shared_ptr<TranslationSession> session;
  // The session is made while the folder is still empty, so the tests also show that an existing
  // session picks up dictionaries installed later.
  Preparation() {
    TranslationDataPaths paths;
    paths.dictdFolder = dictd.path();  // no dictionaries yet; Apertium as installed
    engine = makeLinuxTranslationEngine(paths);
    session = test::runTask(engine->makeSession(LocaleLanguage("en"), LocaleLanguage("es")));
  }
  LanguageAvailabilityStatus status() {
    return test::runTask(engine->status(LocaleLanguage("en"), LocaleLanguage("es")));
  }
  // Returns an empty string when preparation succeeds; an exception other than TranslationError
  // passes through to the test.
  QString prepareError() {
    try {
      test::runTask(session->prepareTranslation());
    } catch (const TranslationError& e) {
      return e.description();
    }
    return {};
  }
};

TEST(PackageKitPreparation, InstallsTheMissingDictionaries) {
  Preparation p;
  FakePackageKit packageKit(p.dictd.path(), {});
  ASSERT_TRUE(packageKit.registered());
  EXPECT_EQ(p.status(), LanguageAvailabilityStatus::supported);
  EXPECT_EQ(p.prepareError(), QString());
  // One inner list means one call: both directions' packages are asked for together.
  EXPECT_EQ(packageKit.requests, (QList<QStringList>{{"dict-freedict-eng-spa", "dict-freedict-spa-eng"}}));
  EXPECT_EQ(p.status(), LanguageAvailabilityStatus::installed);
  EXPECT_EQ(test::runTask(p.session->translate("house")), "casa");
  // Installed now: a second preparation asks for nothing.
  EXPECT_EQ(p.prepareError(), QString());
  EXPECT_EQ(packageKit.requests.size(), 1);
}

TEST(PackageKitPreparation, RefusedInstallationFailsWithPackageKitsReason) {
  Preparation p;
  FakePackageKit packageKit(p.dictd.path(), QStringLiteral("The user cancelled the installation"));
  ASSERT_TRUE(packageKit.registered());
  EXPECT_EQ(p.prepareError(), "PackageKit could not install dict-freedict-eng-spa, dict-freedict-spa-eng: "
                              "The user cancelled the installation");
  // The refusal returns before any copying, so the pair is still only installable.
  EXPECT_EQ(p.status(), LanguageAvailabilityStatus::supported);
}

TEST(PackageKitPreparation, WithoutPackageKitTheErrorNamesThePackages) {
  Preparation p;
  EXPECT_EQ(p.prepareError(),
            "PackageKit is not running, so the language data cannot be installed from here. Install these packages "
            "and try again: dict-freedict-eng-spa, dict-freedict-spa-eng (for example: sudo apt-get install "
            "dict-freedict-eng-spa dict-freedict-spa-eng).");
}

}  // namespace
}  // namespace gm

#include "test_packagekit_preparation.moc"
