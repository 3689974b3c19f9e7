// The translation service's rules over a fake engine: pair keys, the availability line,
// one session per pair shared by waiting callers, preparation before every call.
#include <gtest/gtest.h>

#include <QTimer>

#include "lookup/LiveTranslationService.h"
#include "platform/translation/Deferred.h"
#include "support/RunTask.h"
#include "support/TestEnv.h"

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the global namespace,
// where QString is declared. With it a failed comparison prints readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gm {
namespace {

using Kind = LiveTranslationService::Status::Kind;

// The answer is the session's name, a colon and the text, so a result such as "en-zh:one" also
// proves which session produced it.
struct FakeSession : TranslationSession {
  QString name;
  int prepared = 0;
  std::optional<QString> prepareError;
  QCoro::Task<void> prepareTranslation() override {
    // Counted before the possible throw, so failed attempts are included in the number the tests
    // compare.
    ++prepared;
    if (prepareError) throw TranslationError(*prepareError);
    co_return;
  }
  QCoro::Task<QString> translate(QString text) override { co_return name + u':' + text; }
};

// Sessions are handed out when the test says so, so callers can be made to wait.
struct FakeEngine : TranslationEngine {
  QList<QString> requested;  // pair keys in request order
  QList<std::shared_ptr<Deferred<std::shared_ptr<TranslationSession>>>> pending;
  bool immediate = false;
  QCoro::Task<LanguageAvailabilityStatus> status(LocaleLanguage, LocaleLanguage) override {
    co_return LanguageAvailabilityStatus::installed;
  }
  // The request and its Deferred are appended together, so one index fits both lists, and deliver
  // relies on that. The Deferred must be in the list before an immediate delivery, which looks it
  // up by index. In that mode the value is set before the wait begins, so waiting on a Deferred
  // that already has its value must return it.
  QCoro::Task<std::shared_ptr<TranslationSession>> makeSession(LocaleLanguage source, LocaleLanguage target) override {
    requested.append(LiveTranslationService::pairKey(source, target));
    auto d = std::make_shared<Deferred<std::shared_ptr<TranslationSession>>>();
    pending.append(d);
    if (immediate) deliver(pending.size() - 1);
    co_return co_await wait(d);
  }
  // Names the session after the pair key recorded for the same index, completes that request and
  // hands the session back, so that a test can read its prepared count. The index must belong to a
  // request already made.
  std::shared_ptr<FakeSession> deliver(qsizetype i) {
    auto s = std::make_shared<FakeSession>();
    s->name = requested[i];
    pending[i]->set(s);
    return s;
  }
};

// Starts a translation and records its outcome when it ends.
struct Call {
  // Both stay empty while the translation is running, so done() turns true on success and on
  // failure alike.
  std::optional<QString> result;
  std::optional<QString> error;
  bool done() const { return result || error; }
};
// The tests drop the returned task and let the coroutine run on by itself. Service, call and order
// are held by reference and must therefore outlive it, which is why tests wait for done() before
// they end. The text is taken by value because it is still needed after the wait.
QCoro::Task<void> start(LiveTranslationService& service, Call& call, QString text, const char* from, const char* to,
                        QList<QString>* order = nullptr) {
  try {
    call.result = co_await service.translate(text, LocaleLanguage(from), LocaleLanguage(to));
  } catch (const TranslationError& e) {
    call.error = e.description();
  }
  // Placed after the try block so that a call that failed with a TranslationError is also entered
  // in the order.
  if (order) order->append(text);
}

// Script and region are cut off whether a hyphen or an underscore precedes them: "zh-Hans" gives
// "zh" and "pt_BR" gives "pt". An empty language becomes "?".
TEST(LiveTranslationService, PairKeysUseTheLanguageCodeOnly) {
  EXPECT_EQ(LiveTranslationService::pairKey(LocaleLanguage("en"), LocaleLanguage("zh-Hans")), "en-zh");
  EXPECT_EQ(LiveTranslationService::pairKey(LocaleLanguage("zh-Hans"), LocaleLanguage("en")), "zh-en");
  EXPECT_EQ(LiveTranslationService::pairKey(LocaleLanguage("pt_BR"), LocaleLanguage("")), "pt-?");
}

TEST(LiveTranslationService, CallersOfANewPairShareOneSessionInArrivalOrder) {
  auto engine = std::make_shared<FakeEngine>();
  LiveTranslationService service(engine);
  Call first, second;
  QList<QString> order;
  start(service, first, "one", "en", "zh-Hans", &order);
  start(service, second, "two", "en", "zh-Hans", &order);
  ASSERT_TRUE(test::waitUntil([&] { return engine->requested.size() == 1; }));
  // Seeing one request is not enough, since a second could still be on its way. The extra 20 ms
  // give it time to show up before the list is compared.
  test::spinFor(std::chrono::milliseconds(20));
  EXPECT_EQ(engine->requested, QList<QString>{"en-zh"});  // one session made, not two
  EXPECT_FALSE(first.done());
  EXPECT_EQ(service.status().kind, Kind::preparingSession);

  auto session = engine->deliver(0);
  ASSERT_TRUE(test::waitUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.result, "en-zh:one");
  EXPECT_EQ(second.result, "en-zh:two");
  EXPECT_EQ(order, (QList<QString>{"one", "two"}));
  // One session but two preparations, because each translate call prepares the session again
  // before using it.
  EXPECT_EQ(session->prepared, 2);
  EXPECT_EQ(service.status().kind, Kind::idle);
}

TEST(LiveTranslationService, SeparateSessionsForEachDirection) {
  auto engine = std::make_shared<FakeEngine>();
  engine->immediate = true;
  LiveTranslationService service(engine);
  EXPECT_EQ(test::runTask(service.translate("a", LocaleLanguage("en"), LocaleLanguage("zh-Hans"))), "en-zh:a");
  EXPECT_EQ(test::runTask(service.translate("b", LocaleLanguage("zh-Hans"), LocaleLanguage("en"))), "zh-en:b");
  EXPECT_EQ(engine->requested, (QList<QString>{"en-zh", "zh-en"}));
}

TEST(LiveTranslationService, CachedPairStillLogsAvailabilityAndPrepares) {
  auto engine = std::make_shared<FakeEngine>();
  engine->immediate = true;
  LiveTranslationService service(engine);
  test::LogCapture log;
  test::runTask(service.translate("a", LocaleLanguage("en"), LocaleLanguage("ru")));
  test::runTask(service.translate("b", LocaleLanguage("en"), LocaleLanguage("ru")));
  EXPECT_EQ(engine->requested.size(), 1);
  EXPECT_EQ(log.logLines(), (QStringList{"[LiveTranslationService] pair=en-ru availability=installed",
                                         "[LiveTranslationService] pair=en-ru availability=installed"}));
  // Asking for the session directly does not prepare it, so the count stays at the two
  // translations. The cast holds because FakeEngine only ever makes FakeSession objects. The
  // temporary shared pointer ends with this statement, so the raw pointer relies on another owner
  // keeping the session.
  auto* session = static_cast<FakeSession*>(test::runTask(service.session("en-ru", LocaleLanguage("en"),
                                                                          LocaleLanguage("ru"))).get());
  EXPECT_EQ(session->prepared, 2);
}

TEST(LiveTranslationService, FailedPreparationKeepsTheSession) {
  auto engine = std::make_shared<FakeEngine>();
  LiveTranslationService service(engine);
  Call call;
  start(service, call, "hello", "en", "ja");
  ASSERT_TRUE(test::waitUntil([&] { return engine->pending.size() == 1; }));
  auto session = std::make_shared<FakeSession>();
  session->name = "en-ja";
  session->prepareError = "PackageKit is not running";
  test::LogCapture log;
  // The session is built by hand instead of through deliver, because its error has to be in place
  // before the waiting call resumes and prepares it. The log capture also starts before this
  // point, to catch the failure line.
  engine->pending[0]->set(session);
  ASSERT_TRUE(test::waitUntil([&] { return call.done(); }));
  EXPECT_EQ(call.error, "PackageKit is not running");  // passed through unchanged
  EXPECT_EQ(service.status(), (LiveTranslationService::Status{Kind::failed, "PackageKit is not running"}));
  EXPECT_EQ(log.logLines().last(),
            "[LiveTranslationService] prepareTranslation failed for pair=en-ja: PackageKit is not running");

  session->prepareError.reset();
  EXPECT_EQ(test::runTask(service.translate("again", LocaleLanguage("en"), LocaleLanguage("ja"))), "en-ja:again");
  EXPECT_EQ(engine->requested.size(), 1);  // the same session, used again
  // The failed attempt and the successful one, both on the same object.
  EXPECT_EQ(session->prepared, 2);
}

TEST(LiveTranslationService, SessionThatNeverComesFailsItsWaiters) {
  auto engine = std::make_shared<FakeEngine>();
  // A limit of 100 ms keeps the test short and is the source of the "0.1 seconds" in the expected
  // message.
  LiveTranslationService service(engine, std::chrono::milliseconds(100));
  Call first, second;
  start(service, first, "one", "en", "de");
  start(service, second, "two", "en", "de");
  ASSERT_TRUE(test::waitUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.error, "The translation engine did not make a session for en-de within 0.1 seconds.");
  EXPECT_EQ(second.error, first.error);
  // The next call asks the engine again.
  Call third;
  engine->immediate = true;
  start(service, third, "three", "en", "de");
  ASSERT_TRUE(test::waitUntil([&] { return third.done(); }));
  EXPECT_EQ(third.result, "en-de:three");
  // The first two callers shared one request and the third made the second. The timeout must
  // therefore clear the pair's unfinished request, or the third call would go on waiting for it.
  EXPECT_EQ(engine->requested.size(), 2);
}

TEST(LiveTranslationService, EngineErrorReachesEveryWaiter) {
  auto engine = std::make_shared<FakeEngine>();
  LiveTranslationService service(engine);
  Call first, second;
  start(service, first, "one", "en", "fr");
  start(service, second, "two", "en", "fr");
  ASSERT_TRUE(test::waitUntil([&] { return engine->pending.size() == 1; }));
  // One failure is set on the single shared request, yet each waiter must end with the same
  // description.
  engine->pending[0]->fail(std::make_exception_ptr(TranslationError("no data")));
  ASSERT_TRUE(test::waitUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(first.error, "no data");
  EXPECT_EQ(second.error, "no data");
}

// A translation that answers when the test says so.
struct GatedSession : TranslationSession {
  // The test holds the answer back through this, which keeps a translation under way for as long
  // as it needs.
  std::shared_ptr<Deferred<QString>> answer = std::make_shared<Deferred<QString>>();
  QCoro::Task<void> prepareTranslation() override { co_return; }
  QCoro::Task<QString> translate(QString) override { co_return co_await wait(answer); }
};

TEST(LiveTranslationService, ANewLearningLanguageLetsGoOfOtherPairsButNotOfATranslationUnderWay) {
  auto engine = std::make_shared<FakeEngine>();
  LiveTranslationService service(engine);
  Call toFrench, fromFrench, toGerman;
  start(service, toFrench, "a", "en", "fr");
  start(service, fromFrench, "b", "fr", "en");
  ASSERT_TRUE(test::waitUntil([&] { return engine->requested.size() == 2; }));
  engine->deliver(0);
  engine->deliver(1);
  ASSERT_TRUE(test::waitUntil([&] { return toFrench.done() && fromFrench.done(); }));
  start(service, toGerman, "c", "en", "de");
  ASSERT_TRUE(test::waitUntil([&] { return engine->requested.size() == 3; }));
  auto german = std::make_shared<GatedSession>();
  // A weak pointer watches the session without keeping it alive, so it can show when the last
  // owner lets go.
  std::weak_ptr<TranslationSession> germanAlive = german;
  engine->pending[2]->set(german);
  // Gives the call time to get the session and stop at the gate, so the release below hits a
  // translation that is already running.
  test::spinFor(std::chrono::milliseconds(20));
  ASSERT_FALSE(toGerman.done());

  // Keeps pairs with French on either side, en-fr and fr-en, and drops en-de although its
  // translation has not finished.
  service.releaseSessionsWithout(LocaleLanguage("fr"));
  german->answer->set(QStringLiteral("gated"));
  // The test's own reference has to go, or the session could never expire. It goes after the
  // answer is set, because the answer is reached through it.
  german.reset();
  ASSERT_TRUE(test::waitUntil([&] { return toGerman.done(); }));
  EXPECT_EQ(toGerman.result, "gated");  // the session lived until its answer
  EXPECT_TRUE(germanAlive.expired());   // and was let go after it

  engine->immediate = true;
  EXPECT_EQ(test::runTask(service.translate("d", LocaleLanguage("en"), LocaleLanguage("fr"))), "en-fr:d");
  EXPECT_EQ(test::runTask(service.translate("e", LocaleLanguage("en"), LocaleLanguage("de"))), "en-de:e");
  // The French sessions were kept; the German one was made again.
  EXPECT_EQ(engine->requested, (QList<QString>{"en-fr", "fr-en", "en-de", "en-de"}));
}

}  // namespace
}  // namespace gm
