// The Export tab: filters, count and label, and the save through the real dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "ReviewDeckTestEnv.h"

using namespace gm;
using test::control;

namespace {

// Drives the Export tab of a ReviewDeckView against fresh shared stores and a clock the test holds
// still. Cards go into the store through addCard, which gives each its own date, and the view is
// expected to follow without being told. Tests then work the real widgets and read the outcome
// from label(), exportedNames() or the file on disk. Saving runs through an actual QFileDialog: a
// responder must be installed before the export button is pressed, and without one the dialog
// stays open for the test to inspect. Dialogs and messages appear later through the event loop, so
// tests poll for them.
class ReviewExport : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.set(at("2025-04-02T12:00:00"));
    view = std::make_unique<ReviewDeckView>();
    // The view has to be shown, since label() and several tests ask isVisible(), which is false
    // for every child of a hidden window.
    view->show();
    view->setSelectedTab(1);
  }
  void TearDown() override {
    // The responder belongs to the class, not to this view, so one left behind would answer
    // dialogs in the next test.
    ReviewDeckView::setSaveDialogResponder({});
    view.reset();
    // Save dialogs have no parent, so destroying the view does not remove them. A leftover visible
    // one would be found by openDialog() or failureMessage() in a later test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) || qobject_cast<QFileDialog*>(w)) delete w;
  }
  // Local time in the test's zone (UTC unless a test sets another).
  static Date at(const char* iso) { return dateFromQDateTime(QDateTime::fromString(iso, Qt::ISODate)); }

  // The clock is moved to the wanted date only while the card is added, so the card takes that
  // date. Any status other than New is set afterwards, back at the test's own time.
  void addCard(const QString& text, CardStatus status, Date added) {
    clockAt(added, [&] {
      ReviewDeckStore::shared().addOrUpdateCard(text, text.toLower(), true, QString("fr"),
                                                DetectedDirection::EnglishToTarget);
    });
    const ReviewCard* c = test::ReviewDeckTestEnv::card(text);
    if (status != CardStatus::New) ReviewDeckStore::shared().setStatus(status, c->id);
  }
  template <typename F>
  void clockAt(Date d, F&& f) {
    // Goes back to whatever time was set before the call, so a test that changed the clock itself
    // keeps its setting.
    const Date now = clock.now();
    clock.set(d);
    f();
    clock.set(now);
  }
  // Gives the text the user sees in place of the button: the button's own label while it is
  // visible, the message otherwise.
  QString label() const {
    QAbstractButton* b = control(*view, "exportButton");
    return b->isVisible() ? b->text() : control<QLabel>(*view, "noMatchingCards")->text();
  }
  // Joins the names in export order, so one string comparison checks both which cards pass and
  // their sequence.
  QString exportedNames() const {
    QString s;
    for (const ReviewCard& c : view->cardsForExport()) s += c.sourceText;
    return s;
  }
  // Answers the next save dialog with a file name (accepting it, and any
  // replacement of an existing file), or cancels it when the name is empty.
  static void answerSaveDialog(const QString& path, std::function<void()> before = {}) {
    // Path and callback are captured by value because the responder runs after this function has
    // returned.
    ReviewDeckView::setSaveDialogResponder([path, before](QFileDialog& dialog) {
      if (before) before();
      if (path.isEmpty()) {
        dialog.reject();
        return;
      }
      // Without this option, accepting an existing path would raise a second question about
      // replacing the file, and nobody would answer it.
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
      dialog.selectFile(path);
      // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
      // compile, and virtual dispatch still reaches the file dialog's version.
      static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, as the Save button
    });
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    // A missing file and an empty one both give an empty array, so callers compare with contents
    // that are not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Looks at visible dialogs only, as one that has been closed may exist a little longer before it
  // is deleted.
  static QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  static QMessageBox* failureMessage() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible() && m->objectName() == "exportFailedMessage")
        return m;
    return nullptr;
  }

  // Declared first so that the temporary home and the fresh stores exist before the other members,
  // and are torn down after them.
  test::ReviewDeckTestEnv env;
  test::FixedClock clock;
  std::unique_ptr<ReviewDeckView> view;
  QTemporaryDir dir;
};

}  // namespace

TEST_F(ReviewExport, CountAndLabelFollowTheFiltersAndTheDeck) {
  EXPECT_EQ(label(), "No cards match the current filters.");
  EXPECT_FALSE(control(*view, "exportButton")->isVisible());

  addCard("New1", CardStatus::New, at("2025-04-01T12:00:00"));
  EXPECT_EQ(label(), QString::fromUtf8("Export 1 card as CSV…"));
  control<QRadioButton>(*view, "ankiFormat")->click();
  EXPECT_EQ(label(), QString::fromUtf8("Export 1 card as Anki text…"));
  EXPECT_EQ(view->exportFormat(), ReviewDeckView::ExportFormat::anki);

  // Eleven cards plus New1 make the twelve in the label. Their date, 1 March, is 32 days before
  // the test's time, which puts them outside the ranges at index 1 and 2 but not 0 and 3.
  for (int i = 0; i < 11; ++i) addCard(QString("Card%1").arg(i), CardStatus::New, at("2025-03-01T12:00:00"));
  EXPECT_EQ(label(), QString::fromUtf8("Export 12 cards as Anki text…"));
  control<QRadioButton>(*view, "csvFormat")->click();
  EXPECT_EQ(label(), QString::fromUtf8("Export 12 cards as CSV…"));

  addCard("Known", CardStatus::KnowIt, at("2025-03-30T12:00:00"));
  addCard("Again", CardStatus::ReviewAgain, at("2025-03-30T12:00:00"));
  // Each row sets all four controls, so no row depends on the one before. The last row repeats the
  // second to show that cards return after a filter that let nothing through.
  const struct {
    bool includeNew, includeKnowIt, includeReviewAgain;
    int range;
    QString passing;
  } cases[] = {
      {true, true, true, 0, "New1Card0Card1Card2Card3Card4Card5Card6Card7Card8Card9Card10KnownAgain"},
      {false, true, true, 0, "KnownAgain"},
      {false, true, false, 0, "Known"},
      {false, false, true, 0, "Again"},
      {true, false, false, 1, "New1"},
      {true, true, true, 1, "New1KnownAgain"},
      {true, true, true, 2, "New1KnownAgain"},
      {true, true, true, 3, "New1Card0Card1Card2Card3Card4Card5Card6Card7Card8Card9Card10KnownAgain"},
      {false, false, false, 0, ""},
      {false, true, true, 0, "KnownAgain"},
  };
  for (const auto& c : cases) {
    control<QCheckBox>(*view, "includeNew")->setChecked(c.includeNew);
    control<QCheckBox>(*view, "includeKnowIt")->setChecked(c.includeKnowIt);
    control<QCheckBox>(*view, "includeReviewAgain")->setChecked(c.includeReviewAgain);
    control<QComboBox>(*view, "dateRange")->setCurrentIndex(c.range);
    EXPECT_EQ(exportedNames(), c.passing) << c.passing.toStdString();
    const int n = int(view->cardsForExport().size());
    EXPECT_EQ(label(), n ? ReviewDeckView::exportButtonLabel(n, ReviewDeckView::ExportFormat::csv)
                         : "No cards match the current filters.");
  }
  // A date range with no recent card.
  control<QCheckBox>(*view, "includeNew")->setChecked(false);
  control<QComboBox>(*view, "dateRange")->setCurrentIndex(1);
  // The ticks for the other two statuses are still on from the last row, so these removals empty
  // the selection. The deck itself still holds twelve New cards, held back by their unticked box.
  ReviewDeckStore::shared().removeCard(test::ReviewDeckTestEnv::card("Known")->id);
  ReviewDeckStore::shared().removeCard(test::ReviewDeckTestEnv::card("Again")->id);
  EXPECT_EQ(label(), "No cards match the current filters.");
}

TEST_F(ReviewExport, TheAnkiCaptionShowsOnlyForAnki) {
  const QString caption = QString::fromUtf8(
      "Front ⇥ Back, one card per line — import via Anki → File → Import. Not a .apkg binary package.");
  // This local name hides the fixture's label() for the rest of the test.
  QLabel* label = control<QLabel>(*view, "ankiCaption");
  EXPECT_EQ(label->text(), caption);
  EXPECT_FALSE(label->isVisible());
  control<QRadioButton>(*view, "ankiFormat")->click();
  EXPECT_TRUE(label->isVisible());
  control<QRadioButton>(*view, "csvFormat")->click();
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(control<QRadioButton>(*view, "ankiFormat")->text(), QString::fromUtf8("Anki – tab-separated text  (.txt)"));
  EXPECT_EQ(control<QRadioButton>(*view, "csvFormat")->text(), "CSV  (.csv)");
}

// The cutoff itself passes and one second earlier does not. In Berlin, noon on 2 April is 10:00
// UTC and noon on 26 March is 11:00 UTC. Going back 7 × 86400 seconds therefore lands at 11:00
// local time, an hour before the cutoff, and that card is left out. In UTC both ways of counting
// give the same instant.
TEST_F(ReviewExport, TheCutoffIsTheSameClockTimeCalendarDaysBack) {
  const struct {
    const char* zone;
    const char* now;
    const char* cutoff;  // now less 7 calendar days, same local clock time
  } zones[] = {
      {"UTC", "2025-04-02T12:00:00", "2025-03-26T12:00:00"},
      // Across the spring change of clocks: the seven days are 167 hours long.
      {"Europe/Berlin", "2025-04-02T12:00:00", "2025-03-26T12:00:00"},
  };
  const QByteArray oldZone = qgetenv("TZ");
  // Kept apart from the value, because an unset variable and an empty one read the same through
  // qgetenv.
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  for (const auto& z : zones) {
    qputenv("TZ", z.zone);
    // Makes the C library take up the new zone. It has to come before at(), which reads its text
    // as local time.
    tzset();
    // Dropping the store and deleting its file keeps the previous zone's cards out of this round;
    // the view is then rebuilt on the new store.
    test::StoreTestEnv::resetShared();
    QFile::remove(test::StoreTestEnv::dataFile(ReviewDeckStore::kFileName));
    view = std::make_unique<ReviewDeckView>();
    control<QComboBox>(*view, "dateRange")->setCurrentIndex(1);
    clock.set(at(z.now));
    const Date cutoff = at(z.cutoff);
    addCard("AtCutoff", CardStatus::New, cutoff);
    addCard("SecondEarlier", CardStatus::New, cutoff - 1);
    addCard("SevenTimesDayEarlier", CardStatus::New, at(z.now) - 7 * 86400);
    const bool dst = QString(z.zone) != "UTC";
    EXPECT_EQ(exportedNames(), dst ? "AtCutoff" : "AtCutoffSevenTimesDayEarlier") << z.zone;
  }
  if (hadZone) qputenv("TZ", oldZone); else qunsetenv("TZ");
  tzset();
}

TEST_F(ReviewExport, SavesThroughTheDialogWhatWasChosenWhenTheButtonWasPressed) {
  addCard("house", CardStatus::New, at("2025-03-07T12:00:00"));
  addCard("garden", CardStatus::KnowIt, at("2025-03-08T12:00:00"));
  const QString csvPath = dir.filePath("out.csv");
  // The user unticks a status while the dialog is open: the file still holds both cards.
  answerSaveDialog(csvPath, [this] { control<QCheckBox>(*view, "includeKnowIt")->setChecked(false); });
  control(*view, "exportButton")->click();
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(csvPath); }));
  // The file starts with the UTF-8 byte order mark and has no newline after the last row. Both
  // cards appear although one status was unticked, so the selection was fixed when the button was
  // pressed.
  EXPECT_EQ(read(csvPath), QByteArray("\xEF\xBB\xBFWord,Translation,Status,DateAdded\n"
                                      "house,house,New,2025-03-07\ngarden,garden,Know It,2025-03-08"));
  EXPECT_EQ(label(), QString::fromUtf8("Export 1 card as CSV…"));
  EXPECT_TRUE(test::waitUntil([] { return openDialog() == nullptr; }));

  // Anki text, replacing an existing file.
  control<QRadioButton>(*view, "ankiFormat")->click();
  const QString txtPath = dir.filePath("anki.txt");
  writeFile(txtPath, "old contents that are longer than the export");
  answerSaveDialog(txtPath);
  control(*view, "exportButton")->click();
  // The file exists beforehand, so the wait is for its contents. Only house is exported, as the
  // other status is still unticked, and any tail of the longer old text would make the comparison
  // fail.
  ASSERT_TRUE(test::waitUntil([&] { return read(txtPath) == "house\thouse"; }));
  EXPECT_EQ(failureMessage(), nullptr);
}

TEST_F(ReviewExport, TheDialogProposesTheFormatsNameAndTypeAndDoesNotBlockTheWindow) {
  addCard("house", CardStatus::New, at("2025-03-07T12:00:00"));
  const struct {
    const char* format;
    const char* name;
    const char* filter;
  } cases[] = {{"csvFormat", "glossmere_cards.csv", "*.csv"}, {"ankiFormat", "glossmere_cards_anki.txt", "*.txt"}};
  for (const auto& c : cases) {
    control<QRadioButton>(*view, c.format)->click();
    control(*view, "exportButton")->click();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters()[0].contains(c.filter)) << dialog->nameFilters()[0].toStdString();
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles()[0]).fileName(), c.name);
    // The review window still takes input while the dialog is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Each dialog must be gone before the next round, or openDialog() could return the earlier
    // one.
    dialog->reject();
    EXPECT_TRUE(test::waitUntil([] { return openDialog() == nullptr; }));
  }
}

TEST_F(ReviewExport, ACancelledDialogWritesNothing) {
  addCard("house", CardStatus::New, at("2025-03-07T12:00:00"));
  answerSaveDialog(QString());
  control(*view, "exportButton")->click();
  ASSERT_TRUE(test::waitUntil([] { return openDialog() != nullptr; }));
  EXPECT_TRUE(test::waitUntil([] { return openDialog() == nullptr; }));
  // Leaves time for a late write or message to show up before checking that there was none.
  test::spinFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(failureMessage(), nullptr);
  // With nothing passing, the export does nothing at all.
  control<QCheckBox>(*view, "includeNew")->setChecked(false);
  // Called directly because the button is hidden when no card passes.
  view->exportToFile();
  test::spinFor(std::chrono::milliseconds(50));
  EXPECT_EQ(openDialog(), nullptr);
}

namespace {
// A folder in which no entry can be made, even by root (the file-system's
// immutable flag); the files already in it can still be read.
bool makeImmutable(const QString& folder, bool on) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the immutable bit changes. A file system without
  // such flags fails here, and the caller skips the test.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}
}  // namespace

TEST_F(ReviewExport, AFailedWriteTellsTheUserAndKeepsTheExistingFile) {
  addCard("house", CardStatus::New, at("2025-03-07T12:00:00"));
  const QByteArray old = "the user's earlier export\n";

  // A folder that cannot be written to.
  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  const QString lockedFile = locked + "/glossmere_cards.csv";
  writeFile(lockedFile, old);
  // Root is not stopped by permission bits, so it needs the immutable flag instead.
  const bool byFlag = ::geteuid() == 0;
  const bool lockedOk = byFlag ? makeImmutable(locked, true) : QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  if (!lockedOk) GTEST_SKIP() << "this file system cannot make a folder unwritable for root";

  answerSaveDialog(lockedFile);
  test::LogCapture log;
  control(*view, "exportButton")->click();
  QMessageBox* message = nullptr;
  // EXPECT, not ASSERT: the folder must be unlocked on the next line even if no message came, or
  // the temporary directory could not be removed.
  EXPECT_TRUE(test::waitUntil([&] { return (message = failureMessage()) != nullptr; }));
  if (byFlag) makeImmutable(locked, false); else QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().contains(lockedFile)) << message->text().toStdString();
  EXPECT_FALSE(message->informativeText().isEmpty());
  EXPECT_NE(message->informativeText(), "Unknown error");
  EXPECT_EQ(read(lockedFile), old);
  // A single entry also shows that no partial or temporary file was left beside the old one.
  EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList{"glossmere_cards.csv"});
  message->close();
  // The first message has to be gone, or the wait further down would find it and take it for the
  // second failure.
  ASSERT_TRUE(test::waitUntil([] { return failureMessage() == nullptr; }));

  // A write that stops short (a full disk, here a file-size limit of 16 bytes).
  const QString fullFile = dir.filePath("full.csv");
  // Written before the limit is lowered, since these 26 bytes would themselves exceed 16.
  writeFile(fullFile, old);
  answerSaveDialog(fullFile);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG, the error the message is expected to show.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  control(*view, "exportButton")->click();
  // The result is kept rather than asserted here, so the limit and the handler are restored before
  // an assertion can leave the test.
  const bool shown = test::waitUntil([&] { return (message = failureMessage()) != nullptr; });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(message->text().contains(fullFile));
  EXPECT_EQ(message->informativeText(), QString::fromLocal8Bit(strerror(EFBIG)));
  EXPECT_EQ(read(fullFile), old);
  EXPECT_EQ(QDir(dir.path()).entryList({"full.csv*"}, QDir::Files), QStringList{"full.csv"});
  // The message is the whole report: nothing goes to the log.
  EXPECT_EQ(log.logLines(), QStringList()) << log.logLines().join('\n').toStdString();
}
