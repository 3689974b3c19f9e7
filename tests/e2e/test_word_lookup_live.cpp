// The word lookup with every real piece in one process: a Qt window read over
// the accessibility bus, the dictionaries, the real panel and the data files.
#include <QCursor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "lookup/HoverController.h"
#include "platform/core/Folders.h"
#include "platform/core/UserDefaults.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {
// A file that can't be opened or parsed gives a null document, whose array is empty, so the size
// checks in the test fail before an element is read.
QJsonDocument readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll());
}
}  // namespace

TEST(WordLookupLive, PointerOverAWordShowsItsTranslationAndRecordsIt) {
  // Declared first and so destroyed last, after the controller and the target process.
  test::ScopedHome home;
  ConfusionLogStore::resetShared();
  ReviewDeckStore::resetShared();
  UsageEventStore::resetShared();
  UserDefaults::standard().setString("targetLanguage", "fr");
  UserDefaults::standard().setBool("axWordLookupEnabled", true);

  QProcess target;
  target.start(GLOSSMERE_QT_TARGET, {"--text", "The house is red."});
  ASSERT_TRUE(target.waitForStarted());
  // canReadLine needs the closing newline, so the readLine below gets the whole JSON object and
  // not a part of it.
  ASSERT_TRUE(test::waitUntil([&] { return target.canReadLine(); }, 10s));
  const QJsonArray words = QJsonDocument::fromJson(target.readLine()).object().value("words").toArray();
  QPoint house;
  for (const auto& w : words) {
    // An exact match works because the target's --text mode leaves punctuation out of its words.
    if (w.toObject().value("word").toString() == "house") house = {w.toObject().value("x").toInt(), w.toObject().value("y").toInt()};
  }
  // A default QPoint is (0, 0) and counts as null, so this stops the test when the target reported
  // no "house".
  ASSERT_FALSE(house.isNull());
  test::spinFor(800ms);  // the target registers on the accessibility bus
  QCursor::setPos(house);
  // If the pointer does not arrive, the test ends here instead of looking up whatever lies
  // elsewhere.
  ASSERT_TRUE(test::waitUntil([&] { return QCursor::pos() == house; }));

  HoverController controller(HoverController::Environment::live());
  controller.startWordLookup();
  // The log entry marks the end of the lookup, but a failed translation is logged too, with an
  // empty text. The translation checks below tell the two apart.
  ASSERT_TRUE(test::waitUntil([] { return !ConfusionLogStore::shared().entries().empty(); }, 20s));

  const auto& view = controller.overlayWindow()->rootView();
  EXPECT_EQ(view.state.kind, HoverOverlayView::State::Kind::LiveLookup);
  EXPECT_EQ(view.state.source, "house");
  EXPECT_EQ(view.state.translation, "maison");
  EXPECT_TRUE(controller.overlayWindow()->isVisible());

  // The records are read back from disk and not from the stores, so this also covers what was
  // really saved.
  const QString folder = appSupportDirectory();
  const auto log = readJson(folder + "/confusion_log.json").array();
  // The checks on the array sizes are fatal because the lines after them index the first element.
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].toObject().value("word").toString(), "house");
  EXPECT_EQ(log[0].toObject().value("translation").toString(), "maison");
  const auto deck = readJson(folder + "/review_deck.json").array();
  ASSERT_EQ(deck.size(), 1);
  EXPECT_EQ(deck[0].toObject().value("direction").toString(), "englishToTarget");
  const auto events = readJson(folder + "/usage_events.json").array();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].toObject().value("type").toString(), "lookup");

  controller.dismissOverlay();
  target.terminate();
  target.waitForFinished(3000);
}
