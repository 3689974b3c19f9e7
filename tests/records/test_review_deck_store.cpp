/*
 * Drives the shared review deck through its public calls and checks the list in memory, the JSON
 * file behind it and the traces left in the scheduler and the usage events. The shared stores are
 * the common state: a StoreTestEnv gives a test fresh ones, and a file written before the first
 * use of a store is what that store loads. Times come from a FixedClock where a test compares
 * dates. Re-planning of notifications runs on after the call that starts it, so tests that look at
 * the notification centre wait for it to be idle first. The last test puts three stores over
 * damaged files and checks that those files survive.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "StoreTestEnv.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "records/JSONArrayFile.h"

using namespace gm;
using test::StoreTestEnv;
using test::waitUntil;

namespace {
constexpr auto E2T = DetectedDirection::EnglishToTarget;
constexpr auto T2E = DetectedDirection::TargetToEnglish;

// Asks for the shared store at each call instead of keeping a reference, because a reset of the
// stores means that the next use creates a new object.
ReviewDeckStore& deck() { return ReviewDeckStore::shared(); }

// Reads the deck back from disk, past the list in memory. A load that gives no value counts as an
// empty deck, so comparing with cards() proves a save only when the deck holds something.
std::vector<ReviewCard> fileCards() {
  return loadJSONFile<ReviewCard>(deck().fileURL(), "Test").value_or(std::vector<ReviewCard>{});
}

// Builds a request as the scheduler would know it: the identifier comes from slot and card, and
// the card's id is also in userInfo, where SideEffectTable looks for it afterwards.
NotificationRequest reminderFor(const QUuid& id, int slot) {
  NotificationRequest r;
  r.identifier = NotificationScheduler::requestIdentifier(slot, id);
  r.content.userInfo.insert("cardId", uuidString(id));
  r.timeInterval = 60;
  return r;
}
}  // namespace

// The limit is 40 characters as a reader counts them, not code units. The flag takes four UTF-16
// units, so flag plus 39 letters is 43 units but 40 characters and passes; 40 accented letters are
// 80 units and pass, 41 do not. Tabs and outer spaces are accepted, while each kind of line break
// in the table refuses the text.
TEST(ReviewDeckStore, ShortTextRule) {
  const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");  // two scalars, one character
  const QString accented = QString::fromUtf8("e\u0301");         // two scalars, one character
  struct Case {
    QString text;
    bool accepted;
  };
  const Case cases[] = {
      {"word", true},
      {QString(40, 'a'), true},
      {QString(41, 'a'), false},
      {"", false},
      {flag + QString(39, 'a'), true},
      {accented.repeated(40), true},
      {accented.repeated(41), false},
      {" spaced\tout ", true},
      {"two\nlines", false},
      {"a\u000Bb", false},
      {"a\u000Cb", false},
      {"a\rb", false},
      {"a\r\nb", false},
      {QString("a") + QChar(0x0085) + "b", false},
      {QString("a") + QChar(0x2028) + "b", false},
      {QString("a") + QChar(0x2029) + "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReviewDeckStore::isCardCandidate(c.text), c.accepted) << c.text.toStdString();
}

// The third argument decides whether the short-text rule applies: with true both texts are dropped
// without a card, with false even 300 letters are stored.
TEST(ReviewDeckStore, PassageLookupsSkipTheShortTextRule) {
  StoreTestEnv env;
  deck().addOrUpdateCard(QString(41, 'a'), "t", true, QString("fr"), E2T);
  deck().addOrUpdateCard("two\nlines", "t", true, QString("fr"), E2T);
  EXPECT_TRUE(deck().cards().empty());
  deck().addOrUpdateCard(QString(300, 'a'), "t", false, QString("fr"), E2T);
  deck().addOrUpdateCard("two\nlines", "t", false, QString("fr"), E2T);
  EXPECT_EQ(deck().cards().size(), 2u);
}

TEST(ReviewDeckStore, NewCardFields) {
  StoreTestEnv env;
  // Pinning the clock makes the dates exact: a new card is due at the moment it is added, so both
  // dates are 5000.
  test::FixedClock clock(5000);
  deck().addOrUpdateCard("House", "maison", true, QString("fr"), T2E);
  ASSERT_EQ(deck().cards().size(), 1u);
  const ReviewCard& c = deck().cards()[0];
  EXPECT_FALSE(c.id.isNull());
  EXPECT_EQ(c.sourceText, "House");
  EXPECT_EQ(c.translation, "maison");
  EXPECT_EQ(c.targetLanguage, QString("fr"));
  EXPECT_EQ(c.direction, T2E);
  EXPECT_FALSE(c.context.has_value());
  EXPECT_EQ(c.status, CardStatus::New);
  EXPECT_EQ(c.nextNotificationDate, 5000);
  EXPECT_EQ(c.dateAdded, 5000);
  EXPECT_FALSE(c.lastShownDate.has_value());
  EXPECT_EQ(fileCards(), deck().cards());
}

TEST(ReviewDeckStore, KnownCardLookedUpAgainIsReviewedAgainWithoutReplanning) {
  StoreTestEnv env;
  test::FixedClock clock(100);
  deck().addOrUpdateCard("House", "maison", true, QString("fr"), E2T);
  // A copy, so that the values from before the second lookup stay available for comparison.
  const ReviewCard first = deck().cards()[0];
  deck().addOrUpdateCard("chat", "cat", true, QString("fr"), E2T);
  deck().setStatus(CardStatus::KnowIt, first.id);
  // Shown at 100 for an interval of 60, the card is next due at 160. The lookup at 900 must
  // replace that with 900 and still leave the last shown date at 100.
  deck().markShown(first.id, 60);
  // Taken after the setup, because adding new cards and setting a status re-plan too and would
  // move the number.
  const qint64 generation = NotificationScheduler::shared().scheduleGeneration();
  clock.set(900);

  // Differs from the stored text in case alone, so it hits the same card. The translation is
  // replaced, while the id, the spelling "House" and the date added stay.
  deck().addOrUpdateCard("HOUSE", "demeure", true, QString("fr"), E2T);

  ASSERT_EQ(deck().cards().size(), 2u);
  const ReviewCard& c = deck().cards()[0];
  EXPECT_EQ(c.id, first.id);
  EXPECT_EQ(c.sourceText, "House");
  EXPECT_EQ(c.translation, "demeure");
  EXPECT_EQ(c.status, CardStatus::ReviewAgain);
  EXPECT_EQ(c.nextNotificationDate, 900);
  EXPECT_EQ(c.lastShownDate, 100.0);
  EXPECT_EQ(c.dateAdded, 100);
  EXPECT_EQ(NotificationScheduler::shared().scheduleGeneration(), generation);
}

TEST(ReviewDeckStore, DuplicateRuleNeedsSameTextLanguageAndDirection) {
  StoreTestEnv env;
  deck().addOrUpdateCard("house", "maison", true, QString("fr"), E2T);
  deck().addOrUpdateCard("House", "maison", true, QString("fr"), T2E);       // other direction
  deck().addOrUpdateCard("house", "Haus", true, QString("de"), E2T);         // other language
  deck().addOrUpdateCard("house", "?", true, std::nullopt, E2T);             // no language at all
  deck().addOrUpdateCard("hóuse", "?", true, QString("fr"), E2T);            // marks count
  EXPECT_EQ(deck().cards().size(), 5u);
  // Matches the fourth card, at index 3: a missing language equals another missing language, and
  // case is ignored. That card takes the new translation and no sixth one appears.
  deck().addOrUpdateCard("HOUSE", "x", true, std::nullopt, E2T);
  EXPECT_EQ(deck().cards().size(), 5u);
  EXPECT_EQ(deck().cards()[3].translation, "x");
  EXPECT_FALSE(deck().cards()[3].targetLanguage.has_value());
}

TEST(ReviewDeckStore, MissingLanguageComesFromThePreferenceAtThatMoment) {
  StoreTestEnv env;
  UserDefaults::standard().setString("targetLanguage", "zh-Hans");
  deck().addOrUpdateCard("tea", "茶", true, std::nullopt, E2T);
  EXPECT_EQ(deck().cards()[0].targetLanguage, QString("zh-Hans"));
  UserDefaults::standard().setString("targetLanguage", "ja");
  deck().addOrUpdateCard("tea", "お茶", true, std::nullopt, E2T);
  ASSERT_EQ(deck().cards().size(), 2u);
  EXPECT_EQ(deck().cards()[1].targetLanguage, QString("ja"));
  // The language taken from the preference was stored in the card, so naming it outright finds the
  // first card again, although the preference now says "ja".
  deck().addOrUpdateCard("tea", "茶", true, QString("zh-Hans"), E2T);
  EXPECT_EQ(deck().cards().size(), 2u);
}

TEST(ReviewDeckStore, CardWithoutDirectionMatchesEnglishLookupsOnly) {
  StoreTestEnv env;
  // Must come before the first deck() call, since the store reads its file when it is created. The
  // record has no direction field, and such a card loads as English to target.
  StoreTestEnv::writeDataFile(
      "review_deck.json",
      R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","sourceText":"house","translation":"maison","targetLanguage":"fr","status":"new","nextNotificationDate":1.0,"dateAdded":2.0}])");
  ASSERT_EQ(deck().cards().size(), 1u);
  EXPECT_EQ(deck().cards()[0].direction, E2T);
  deck().addOrUpdateCard("house", "maison", true, QString("fr"), T2E);
  EXPECT_EQ(deck().cards().size(), 2u);
  deck().addOrUpdateCard("house", "logis", true, QString("fr"), E2T);
  EXPECT_EQ(deck().cards().size(), 2u);
  EXPECT_EQ(deck().cards()[0].translation, "logis");
}

TEST(ReviewDeckStore, MarkShownAndReviewableCards) {
  StoreTestEnv env;
  test::FixedClock clock(1000);
  deck().addOrUpdateCard("a", "1", true, QString("fr"), E2T);
  deck().addOrUpdateCard("b", "2", true, QString("fr"), E2T);
  // Ids are kept rather than positions, as the store's calls take ids.
  const QUuid a = deck().cards()[0].id, b = deck().cards()[1].id;
  clock.set(2000);
  // The due date is the present time plus the interval: 2000 + 14400 = 16400.
  deck().markShown(a, 14400);
  EXPECT_EQ(deck().cards()[0].lastShownDate, 2000.0);
  EXPECT_EQ(deck().cards()[0].nextNotificationDate, 16400.0);

  // A known card leaves the reviewable list but stays in the deck, hence the two cards still
  // counted at the end.
  deck().setStatus(CardStatus::KnowIt, a);
  ASSERT_EQ(deck().reviewableCards().size(), 1u);
  EXPECT_EQ(deck().reviewableCards()[0].id, b);
  deck().setStatus(CardStatus::KnowIt, b);
  EXPECT_TRUE(deck().reviewableCards().empty());
  EXPECT_EQ(deck().cards().size(), 2u);
}

// What each changing operation does besides changing the list, and in which order.
TEST(ReviewDeckStore, SideEffectTable) {
  enum class Op { AddRefused, AddDuplicate, AddNew, SetStatus, SetStatusMissing, MarkShown, MarkShownMissing,
                  Remove, RemoveMissing };
  struct Row {
    const char* name;
    Op op;
    bool saves, recordsReview, replans, removesNotifications;
  };
  // Two rows are easy to get wrong. Setting the status a card already has still saves, records a
  // review and re-plans. Removing an unknown id does the same work as a real removal, whereas
  // setting a status or marking shown with an unknown id does nothing.
  const Row rows[] = {
      {"add, refused", Op::AddRefused, false, false, false, false},
      {"add, duplicate", Op::AddDuplicate, true, false, false, false},
      {"add, new", Op::AddNew, true, false, true, false},
      {"set status (same status)", Op::SetStatus, true, true, true, false},
      {"set status, no such card", Op::SetStatusMissing, false, false, false, false},
      {"mark shown", Op::MarkShown, true, false, false, false},
      {"mark shown, no such card", Op::MarkShownMissing, false, false, false, false},
      {"remove", Op::Remove, true, false, true, true},
      {"remove, no such card", Op::RemoveMissing, true, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StoreTestEnv env;
    deck().addOrUpdateCard("house", "maison", true, QString("fr"), E2T);
    const QUuid id = deck().cards()[0].id;
    const QUuid unknown = newUuid();
    // The notifications must belong to the id that the operation is given, so that removing an
    // unknown card can be seen to clear reminders left under that id.
    const QUuid target = (row.op == Op::RemoveMissing) ? unknown : id;
    env.center.delivered.append(Notification{1, reminderFor(target, 0)});
    env.center.pending.append(reminderFor(target, 3));
    // Adding the card has started a re-plan. It has to finish before the baselines below are
    // taken, or its work would be mixed up with that of the operation.
    waitUntil([&] { return env.center.idle(); });

    // With the file gone, its existence afterwards shows that this operation saved.
    QFile::remove(deck().fileURL());
    const size_t events = UsageEventStore::shared().events().size();
    const qint64 generation = NotificationScheduler::shared().scheduleGeneration();
    // At the re-plan's first question to the centre: was the file saved and the event recorded?
    bool savedBeforeReplan = false, recordedBeforeReplan = false;
    env.center.onPendingQuery = [&] {
      // A query made while the generation is unchanged does not belong to a re-plan started by the
      // operation, so it is ignored.
      if (NotificationScheduler::shared().scheduleGeneration() == generation) return;
      savedBeforeReplan = QFile::exists(deck().fileURL());
      recordedBeforeReplan = UsageEventStore::shared().events().size() > events;
    };
    // Created after the setup, so it counts signals from the operation alone.
    QSignalSpy changed(&deck(), &ReviewDeckStore::cardsChanged);

    switch (row.op) {
      case Op::AddRefused: deck().addOrUpdateCard(QString(41, 'x'), "t", true, QString("fr"), E2T); break;
      case Op::AddDuplicate: deck().addOrUpdateCard("House", "logis", true, QString("fr"), E2T); break;
      case Op::AddNew: deck().addOrUpdateCard("cat", "chat", true, QString("fr"), E2T); break;
      case Op::SetStatus: deck().setStatus(CardStatus::New, id); break;
      case Op::SetStatusMissing: deck().setStatus(CardStatus::KnowIt, unknown); break;
      case Op::MarkShown: deck().markShown(id, 60); break;
      case Op::MarkShownMissing: deck().markShown(unknown, 60); break;
      case Op::Remove: deck().removeCard(id); break;
      case Op::RemoveMissing: deck().removeCard(unknown); break;
    }
    // Read straight after the call, before the event loop runs again: the generation has to move
    // within the operation itself.
    const bool replanned = NotificationScheduler::shared().scheduleGeneration() != generation;
    // Idle alone is not enough for the removing rows, because the removal may not have reached the
    // centre yet; they also wait for one recorded removal. A timeout is not reported here but
    // shows up in the expectations below.
    waitUntil([&] { return env.center.idle() && env.center.deliveredRemovals.size() >= (row.removesNotifications ? 1 : 0); },
              std::chrono::milliseconds(2000));

    EXPECT_EQ(QFile::exists(deck().fileURL()), row.saves);
    EXPECT_EQ(changed.count() > 0, row.saves);
    if (row.saves) {
      EXPECT_EQ(fileCards(), deck().cards());
    }
    EXPECT_EQ(UsageEventStore::shared().events().size(), events + (row.recordsReview ? 1 : 0));
    if (row.recordsReview) {
      EXPECT_EQ(UsageEventStore::shared().events().back().type, UsageEventType::Review);
    }
    EXPECT_EQ(replanned, row.replans);
    if (row.replans) {
      EXPECT_TRUE(savedBeforeReplan);
      // For a status change the review event must already be stored when the re-plan asks its
      // question; for the other re-planning rows no event may have appeared.
      EXPECT_EQ(recordedBeforeReplan, row.recordsReview);
    }
    const bool removedDelivered = !env.center.deliveredRemovals.isEmpty();
    EXPECT_EQ(removedDelivered, row.removesNotifications);
    if (row.removesNotifications) {
      EXPECT_TRUE(env.center.delivered.isEmpty());
      // The re-plan may have added requests for other cards, so the list need not be empty; it
      // must just hold nothing for the target.
      for (const NotificationRequest& r : env.center.pending) {
        EXPECT_NE(r.content.userInfo.value("cardId").toString(), uuidString(target));
      }
    }
  }
}

TEST(ReviewDeckStore, DamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // A data folder so deep that the recovery name passes the path-length limit:
  // the move fails for every user, root included, while writing beside it works.
  test::ScopedHome home;
  // Drops the existing stores, so that the ones created further down look in the folder set
  // through XDG_DATA_HOME.
  test::StoreTestEnv::resetShared();
  test::FakeNotificationCenter center;
  // 4040 + "/Glossmere/review_deck.json.corrupt-<UUID>" > 4095 >= 4040 + "/Glossmere/confusion_log.json.XXXXXX".
  QString deep = home.dataHome();
  while (deep.size() < 4040 - 201) deep += "/" + QString(200, 'd');
  // Fills the path to exactly 4040 characters. The loop stops between 3839 and 4039, so this last
  // name has 0 to 200 letters and stays a legal file name. From a start of 100, for example, 19
  // rounds of 201 give 3919, and a slash and 120 letters make up the rest.
  deep += "/" + QString(4040 - deep.size() - 1, 'e');
  qputenv("XDG_DATA_HOME", deep.toUtf8());
  // Qt warns about every refused rename; that is the point here.
  const QtMessageHandler previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  test::LogCapture log;
  // The first use of a store loads its file, and a change makes it try to save, so the two steps
  // are kept apart to check the log after each.
  struct Store {
    QString file;
    std::function<void()> create, change;
  };
  const Store stores[] = {
      {"review_deck.json", [] { ReviewDeckStore::shared(); },
       [] { ReviewDeckStore::shared().addOrUpdateCard("a", "b", true, QString("fr"), E2T); }},
      {"confusion_log.json", [] { ConfusionLogStore::shared(); },
       [] { ConfusionLogStore::shared().record("a", "b", std::nullopt); }},
      {"usage_events.json", [] { UsageEventStore::shared(); },
       [] { UsageEventStore::shared().record(UsageEventType::Lookup); }},
  };
  for (const Store& s : stores) {
    SCOPED_TRACE(s.file.toStdString());
    StoreTestEnv::writeDataFile(s.file, "damaged");
    // Proves that the deep folder does take and return files, so a later failure to save comes
    // from the store and not from the path.
    ASSERT_EQ(StoreTestEnv::readDataFile(s.file), QByteArray("damaged"));
    // Makes the first line found below one that was logged by the creation.
    log.clear();
    s.create();
    ASSERT_FALSE(log.logLines().isEmpty());
    EXPECT_TRUE(log.logLines().first().contains("Could not decode JSON or create a recovery copy"));
    s.change();
    // The second change shows that the refusal to save lasts beyond the first attempt.
    s.change();
    EXPECT_EQ(StoreTestEnv::readDataFile(s.file), QByteArray("damaged"));
    EXPECT_TRUE(log.logLines().last().contains("Failed to persist JSON"));
  }
  // The changes still count in memory: the same card twice stays one card, the same pair is seen
  // twice, and two lookups are two events.
  EXPECT_EQ(ReviewDeckStore::shared().cards().size(), 1u);
  EXPECT_EQ(ConfusionLogStore::shared().entries()[0].seenCount, 2);
  EXPECT_EQ(UsageEventStore::shared().events().size(), 2u);
  // The deck change has started a re-plan that uses this centre, so it must end before the centre
  // goes out of scope.
  waitUntil([&] { return center.idle(); });
  test::StoreTestEnv::resetShared();
  qInstallMessageHandler(previousHandler);
}
