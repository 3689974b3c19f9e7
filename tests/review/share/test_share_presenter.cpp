/*
 * Drives the shared NativeSharePresenter as a user would, through its real menu, clipboard, file
 * dialogs and mail hand-over, and checks what arrives outside the presenter. Most tests call
 * present(), wait for the picker menu, click an item through choose() and inspect the result; some
 * call the static saveImage, emailShare, writePng and attachment functions directly. The presenter
 * is one object for the whole process, so the fixture returns it to idle after its tests. Dialogs
 * are reached through a hook that receives each widget. Tests that change the environment, working
 * directory or resource limits put them back before asserting on results.
 */
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "TestEnv.h"
#include "app/views/Buttons.h"
#include "review/GlossmereShareButton.h"
#include "review/NativeSharePresenter.h"
#include "review/ShareCardImage.h"

using namespace gm;

// Failure messages show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
using namespace std::chrono_literals;

namespace {

// Only the headline varies, and equal headlines must give equal images: the share button test
// compares a freshly drawn card with the one presented.
QImage card(const QString& headline) { return makeShareCardImage("EYEBROW", headline, "body", "footer"); }

QStringList actionTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

// Runs the clipboard reader (another X client) while our event loop serves the selection.
std::optional<QByteArray> readClipboard(const QStringList& args) {
  // The selection belongs to this process, so the reader's requests are answered by this event
  // loop. Blocking in waitForFinished() from the start would leave the reader waiting for data
  // that nobody serves.
  QProcess reader;
  reader.start(QStringLiteral(GLOSSMERE_CLIPBOARD_READER), args);
  if (!test::waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 15s)) {
    reader.kill();
    reader.waitForFinished();
    return std::nullopt;
  }
  // Image mode prints nothing, so its success is an empty byte array. Callers therefore test
  // has_value() and not the content; the reader's codes 1 and 2 both become nullopt.
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) return std::nullopt;
  return reader.readAllStandardOutput();
}

class SharePresenter : public ::testing::Test {
 protected:
  // A reference to the process-wide instance: a panel or menu left open by one test would still be
  // there in the next.
  NativeSharePresenter& presenter = NativeSharePresenter::shared();

  void TearDown() override {
    // A share still waiting for its showing step is ended once shown.
    if (QPointer<QMenu> menu = presenter.picker()) {
      // present() returns before the menu is visible, and hiding a menu that is not yet shown
      // would not close it. The menu can also be deleted while events run, hence the QPointer and
      // the second check before hide().
      test::waitUntil([&] { return !menu || menu->isVisible(); }, 2s);
      if (menu) menu->hide();
    }
    EXPECT_TRUE(test::waitUntil([&] { return !presenter.panel() && !presenter.picker(); }));
    // The hook is static and outlives the test, while the lambdas given to it capture the test's
    // local variables by reference.
    NativeSharePresenter::setDialogHook({});
  }

  // Waits for the current share's menu and clicks one of its items, as the user would.
  void choose(const QString& item) {
    // A failed ASSERT in here returns from choose() only; the calling test continues with its next
    // statement.
    QPointer<QMenu> menu = presenter.picker();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::waitUntil([&] { return menu && menu->isVisible(); }));
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == item) action = a;
    ASSERT_NE(action, nullptr) << item.toStdString();
    // A click at the item's centre goes through the menu's own mouse handling, so the menu both
    // triggers the action and closes itself, which calling trigger() would not show.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    // On success the presenter is idle again, so the caller may call present() for another share
    // straight away.
    ASSERT_TRUE(test::waitUntil([&] { return !presenter.panel() && !presenter.picker(); }));
  }
};

}  // namespace

TEST_F(SharePresenter, MenuOpensJustBelowThePointerAndCleansUpWithoutAChoice) {
  QCursor::setPos(700, 500);
  // Moving the pointer goes through the window system, and the expected positions below depend on
  // it, so the new position must be reported before present() is called.
  ASSERT_TRUE(test::waitUntil([] { return QCursor::pos() == QPoint(700, 500); }));
  presenter.present("text", card("menu"));
  QPointer<QWidget> panel = presenter.panel();
  QPointer<QMenu> menu = presenter.picker();
  ASSERT_TRUE(panel && menu);
  EXPECT_FALSE(menu->isVisible()) << "shown one turn later";
  ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));

  EXPECT_EQ(actionTexts(menu), (QStringList{"Copy Text", "Copy Image", "Save Image…", "Email…"}));
  // The 2 × 2 anchor is centred on the pointer, the menu opens from its lower edge.
  EXPECT_EQ(panel->frameGeometry(), QRect(699, 499, 2, 2));
  EXPECT_TRUE(panel->isVisible());
  // The anchor is a real visible window, but it must not take activation away from the window the
  // user is working in.
  EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_NE(QApplication::activeWindow(), panel.data());
  // The anchor covers rows 499 and 500, so the first row below it is 499 + 2 = 501; the left edges
  // agree at 699.
  EXPECT_EQ(menu->geometry().topLeft(), QPoint(699, 501));

  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return !panel; })) << "the anchor is closed and released";
  EXPECT_EQ(presenter.panel(), nullptr);
  EXPECT_EQ(presenter.picker(), nullptr);
}

TEST_F(SharePresenter, TwoSharesInOneTurnShowOnlyTheSecond) {
  presenter.present("first", card("first"));
  QPointer<QWidget> firstPanel = presenter.panel();
  QPointer<QMenu> firstMenu = presenter.picker();
  // Counting aboutToShow also catches a menu that opens briefly and closes again, which a
  // visibility check at the end would miss.
  int firstShown = 0;
  QObject::connect(firstMenu, &QMenu::aboutToShow, [&] { ++firstShown; });

  presenter.present("second", card("second"));
  // The first anchor goes at once, before any event is processed.
  EXPECT_TRUE(!firstPanel || !firstPanel->isVisible());
  QPointer<QWidget> secondPanel = presenter.panel();
  QPointer<QMenu> secondMenu = presenter.picker();
  ASSERT_NE(secondPanel, firstPanel);
  ASSERT_TRUE(test::waitUntil([&] { return secondMenu && secondMenu->isVisible(); }));
  // Leaves time for a showing step still queued by the first share, which would raise firstShown.
  test::spinFor(200ms);
  // Deferred deletions posted outside any event loop wait for one; the product posts them inside.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(firstShown, 0);
  EXPECT_FALSE(firstPanel) << "the replaced anchor is released";
  EXPECT_FALSE(firstMenu);
  // The replaced share's end did not clean up the new one.
  EXPECT_EQ(presenter.panel(), secondPanel.data());
  EXPECT_EQ(presenter.picker(), secondMenu.data());
  EXPECT_TRUE(secondMenu->isVisible());

  // The surviving menu must also carry the second share's payload, not just be the second widget.
  choose("Copy Text");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "second");
}

TEST_F(SharePresenter, ANewShareWhileTheMenuIsOpenReplacesIt) {
  presenter.present("first", card("first"));
  QPointer<QMenu> firstMenu = presenter.picker();
  ASSERT_TRUE(test::waitUntil([&] { return firstMenu->isVisible(); }));
  // Unlike two shares in one turn, the first menu is already open here, so its closing runs while
  // the second share is being set up. The spin below lets any late clean-up of the first happen
  // before the second is checked again.
  presenter.present("second", card("second"));
  EXPECT_FALSE(firstMenu && firstMenu->isVisible()) << "closed at once";
  QPointer<QMenu> secondMenu = presenter.picker();
  ASSERT_TRUE(test::waitUntil([&] { return secondMenu->isVisible(); }));
  test::spinFor(100ms);
  EXPECT_EQ(presenter.picker(), secondMenu.data());
  EXPECT_TRUE(secondMenu->isVisible());
}

TEST_F(SharePresenter, CopiedTextAndImageReachOtherApplicationsAndOutliveTheMenu) {
  // Curly quotes, Cyrillic and a line break make a wrong encoding or a cut at the newline visible
  // after the trip through another process.
  const QString text = QStringLiteral("Did you know “cat” in Russian is “кошка”?\nLearn with me.");
  presenter.present(text, card("text"));
  choose("Copy Text");
  const auto readText = readClipboard({"text"});
  ASSERT_TRUE(readText.has_value());
  EXPECT_EQ(QString::fromUtf8(*readText), text);

  const QImage image = card("кошка");
  presenter.present(text, image);
  choose("Copy Image");
  QTemporaryDir dir;
  const QString out = dir.filePath("clip.png");
  ASSERT_TRUE(readClipboard({"image", out}).has_value());
  const QImage readImage(out);
  ASSERT_EQ(readImage.size(), image.size());
  // Reading a PNG back may give another pixel format than the drawn image had, so both sides are
  // brought to one format before their pixels are compared.
  EXPECT_EQ(readImage.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
}

TEST_F(SharePresenter, SaveImageWritesThePngChosenInTheDialog) {
  QTemporaryDir dir;
  const QImage image = card("saved");
  QString openedDialog;
  NativeSharePresenter::setDialogHook([&](QWidget* w) {
    openedDialog = w->objectName();
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
      EXPECT_FALSE(dialog->isModal());
      // The name has no suffix on purpose: "card" must end up as card.png.
      dialog->selectFile(dir.filePath("card"));
      // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable,
      // and virtual dispatch still runs the file dialog's version.
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its Save button calls it
    }
  });
  presenter.present("text", image);
  choose("Save Image…");
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dir.filePath("card.png")); }));
  EXPECT_EQ(openedDialog, "shareSaveDialog");
  const QImage saved(dir.filePath("card.png"), "PNG");
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"card.png"}) << "no temporary file left";
}

TEST_F(SharePresenter, SaveImageProposesThePicturesFolder) {
  // A new account: no Pictures folder yet, and the process runs elsewhere.
  test::ScopedHome home;
  QTemporaryDir elsewhere;
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  // Asked only after ScopedHome is in place; the assertions below confirm that the path lies in
  // that home and does not exist yet, so finding the folder at the end proves that saveImage
  // created it.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  ASSERT_TRUE(pictures.startsWith(QDir::homePath())) << pictures.toStdString();
  ASSERT_FALSE(QFileInfo::exists(pictures));
  QString proposed;
  NativeSharePresenter::setDialogHook([&](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      proposed = dialog->directory().absolutePath();
      dialog->close();
    }
  });
  NativeSharePresenter::saveImage(card("x"));
  // No event loop runs between saveImage and the checks, so the hook must have been called inside
  // that call. The directory is restored before `elsewhere` is deleted.
  QDir::setCurrent(previous);
  EXPECT_EQ(proposed, QDir(pictures).absolutePath());
  EXPECT_TRUE(QFileInfo(pictures).isDir());
}

TEST_F(SharePresenter, SaveImageThatCannotBeWrittenShowsAnError) {
  QTemporaryDir dir;
  // A plain file used as a parent folder makes the write fail for every user, root included, which
  // a read-only folder would not.
  QFile blocker(dir.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QPointer<QMessageBox> error;
  // The same hook sees both widgets in turn: first the file dialog, then the message box caused by
  // the failed write.
  NativeSharePresenter::setDialogHook([&](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      // Emitted as the dialog would for a path whose folder is a file.
      emit dialog->fileSelected(dir.filePath("not-a-folder/card.png"));
      dialog->close();
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      error = box;
    }
  });
  NativeSharePresenter::saveImage(card("x"));
  ASSERT_TRUE(test::waitUntil([&] { return bool(error); }));
  EXPECT_EQ(error->text(), "The image could not be saved.");
  EXPECT_FALSE(error->informativeText().isEmpty());
  EXPECT_TRUE(error->isVisible());
  EXPECT_FALSE(error->isModal());
  error->close();
  // Closing the box must also delete it, since nothing in the test owns it.
  EXPECT_TRUE(test::waitUntil([&] { return !error; }));
}

TEST(SharePng, AShortWriteFailsAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("card.png");
  {
    // The inner scope closes the file, so "old" is on disk before writePng tries to replace it.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  const QImage image = card("a card much larger than the file size limit");
  // A file size limit makes the write stop part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when the limit is exceeded. With the signal ignored, the
  // write returns an error that writePng can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so an unprivileged process can raise it
  // again. The encoded card must exceed these 4096 bytes for the test to mean anything.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  const bool ok = NativeSharePresenter::writePng(image, path, &error);
  // The limit covers every file this process writes, so it is lifted before any expectation can
  // fail and print.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.isEmpty());
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"card.png"});

  // The same image and path now succeed, which shows that the limit alone caused the failure. A
  // null image must be refused even without it.
  EXPECT_TRUE(NativeSharePresenter::writePng(image, path, &error)) << error.toStdString();
  EXPECT_EQ(QImage(path).size(), image.size());
  EXPECT_FALSE(NativeSharePresenter::writePng(QImage(), path, &error));
}

// The real xdg-email, with a mail client of the test's own that keeps the address it gets.
TEST_F(SharePresenter, EmailHandsTextAndImageToTheMailClientWhole) {
  test::ScopedHome home;
  QTemporaryDir bin, tmp, work;
  const QString addressFile = tmp.filePath("address");
  QFile script(bin.filePath("mailer"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script writes to a .part file and then renames it, so the address file appears only when
  // complete and the wait below cannot read half of it. printf '%s' keeps the argument unchanged
  // and adds no newline.
  script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$GM_ADDRESS.part\"\nmv \"$GM_ADDRESS.part\" \"$GM_ADDRESS\"\n");
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  const QByteArray oldTmp = qgetenv("TMPDIR");
  const QString oldDir = QDir::currentPath();
  qputenv("MAILER", script.fileName().toLocal8Bit());
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  qputenv("GM_ADDRESS", addressFile.toLocal8Bit());
  // An empty working directory: had a shell run one of the touch commands in the text, its file
  // would appear here.
  QDir::setCurrent(work.path());

  // Each piece strains another layer: & = + # ? and % have meaning in a URI, backslash sequences
  // can be changed by echo or printf, and quotes, $( ) and backticks matter to a shell. All must
  // arrive as plain characters.
  const QString text = QStringLiteral(
      "Did you know “x”?\nC:\\cats \\c \\n \\\\ 100% & a=b + #1 ?\n$(touch injected) `touch injected2` ; 'q' \"");
  const QImage image = card("mail");
  presenter.present(text, image);
  choose("Email…");
  // The result is kept and asserted only after the environment is restored, because a failing
  // ASSERT would return at once.
  const bool wrote = test::waitUntil([&] { return QFile::exists(addressFile); }, 10s);

  qunsetenv("MAILER");
  // A null value means the variable was not set before, so it is removed again and not set to an
  // empty string.
  if (oldTmp.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", oldTmp);
  qunsetenv("GM_ADDRESS");
  QDir::setCurrent(oldDir);

  ASSERT_TRUE(wrote);
  QFile f(addressFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray address = f.readAll();
  ASSERT_TRUE(address.startsWith("mailto:?")) << address.data();
  QHash<QByteArray, QString> fields;
  // 8 is the length of "mailto:?". Splitting before decoding is what keeps the fields apart: an &
  // inside the text must arrive as %26, or the body would be cut there.
  for (const QByteArray& field : address.mid(8).split('&')) {
    const qsizetype eq = field.indexOf('=');
    fields.insert(field.left(eq), QUrl::fromPercentEncoding(field.mid(eq + 1)));
  }
  EXPECT_EQ(fields.value("subject"), "Glossmere");
  // Line breaks in a mailto body are CRLF, so the two real newlines change, while the backslash
  // followed by n in the text stays as it is.
  EXPECT_EQ(fields.value("body"), QString(text).replace("\n", "\r\n"));
  const QString attachment = fields.value("attach");
  EXPECT_TRUE(attachment.startsWith(NativeSharePresenter::emailAttachmentFolder() + "/glossmere-share-"))
      << attachment.toStdString();
  EXPECT_TRUE(attachment.endsWith(".png"));
  // The image must still be readable after the mail client has returned, as a real one may load
  // the attachment later.
  EXPECT_EQ(QImage(attachment, "PNG").convertToFormat(QImage::Format_RGB32),
            image.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(QDir(tmp.path()).entryList({"*.png"}, QDir::Files).isEmpty()) << "nothing in the temporary folder";
  EXPECT_TRUE(QDir(work.path()).isEmpty()) << "no shell ran the text";
}

TEST(EmailAttachments, AStartRemovesTheImagesOfEarlierRunsOnly) {
  test::ScopedHome home;
  const QString folder = NativeSharePresenter::emailAttachmentFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Together the rows fix the rule: a file goes only if it has the share name and is older than
  // the clean-up's start. One second old is enough to go, an hour ahead stays, and notes.txt stays
  // despite its age.
  const struct {
    const char* name;
    QDateTime modified;
    bool stays;
  } files[] = {
      {"glossmere-share-a1B2c3.png", now.addSecs(-3600), false},
      {"glossmere-share-d4E5f6.png", now.addSecs(-1), false},
      // Made after the start began its clean-up: a share of this run.
      {"glossmere-share-g7H8i9.png", now.addSecs(3600), true},
      {"notes.txt", now.addSecs(-3600), true},
  };
  for (const auto& file : files) {
    QFile f(folder + "/" + file.name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    f.flush();  // a later flush would set the time anew
    ASSERT_TRUE(f.setFileTime(file.modified, QFileDevice::FileModificationTime));
  }
  // The clean-up returns before its work is done, so the files are checked only after waiting for
  // it.
  NativeSharePresenter::removeEarlierEmailAttachments().waitForFinished();
  for (const auto& file : files) EXPECT_EQ(QFile::exists(folder + "/" + file.name), file.stays) << file.name;
}

TEST_F(SharePresenter, EmailWithoutAMailToolShowsAnErrorAndLeavesNoFile) {
  test::ScopedHome home;
  QTemporaryDir emptyBin;
  const QByteArray oldPath = qgetenv("PATH");
  // With an empty folder as the whole PATH, no mail tool can be found by name.
  qputenv("PATH", emptyBin.path().toLocal8Bit());
  QPointer<QMessageBox> error;
  NativeSharePresenter::setDialogHook([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) error = box;
  });
  NativeSharePresenter::emailShare("text", card("mail"));
  qputenv("PATH", oldPath);

  // Nothing waits here, so the error box must be opened before emailShare returns.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "The email could not be prepared.");
  // This also holds if the folder was never created.
  EXPECT_TRUE(QDir(NativeSharePresenter::emailAttachmentFolder()).isEmpty());
  error->close();
}

TEST_F(SharePresenter, ShareButtonBuildsThePayloadAtEveryClick) {
  int built = 0;
  // Each call returns a payload numbered by the counter, so a payload built early or reused shows
  // up as a wrong number.
  auto payload = [&] {
    ++built;
    return GlossmereSharePayload{QStringLiteral("share %1").arg(built), card(QString::number(built))};
  };
  // The button class is the caller's: a plain push button, or the prominent one.
  GlossmereShareButton<> plain(payload, QIcon(), QStringLiteral("Share"));
  GlossmereShareButton<ProminentButton> prominent(payload, QStringLiteral("Share Milestone"));
  EXPECT_EQ(plain.text(), "Share");
  EXPECT_EQ(prominent.text(), "Share Milestone");
  EXPECT_EQ(built, 0) << "not before the click";
  QSignalSpy presented(&presenter, &NativeSharePresenter::presented);
  int click = 0;
  // Both buttons share one counter, so the clicks run from 1 to 4: the prominent button's first
  // click must present "share 3".
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(&plain), static_cast<QAbstractButton*>(&prominent)}) {
    button->show();
    for (int i = 0; i < 2; ++i) {
      QTest::mouseClick(button, Qt::LeftButton);
      ++click;
      EXPECT_EQ(built, click);
      // Checked directly after the click, so building the payload and presenting it must both
      // happen within the click itself.
      ASSERT_EQ(presented.size(), click);
      EXPECT_EQ(presented.last().at(0).toString(), QStringLiteral("share %1").arg(click));
      EXPECT_EQ(presented.last().at(1).value<QImage>(), card(QString::number(click)));
    }
  }
}
