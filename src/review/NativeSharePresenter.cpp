/*
 * Runs one share from click to clean-up. present() builds a tiny anchor window at the pointer with
 * a menu as its child, show() opens both one event-loop turn later, and pickerEnded() leads to
 * cleanUp() once the menu has hidden. panel_ and picker_ name the current share, and the delayed
 * steps compare against them before acting. The menu's actions are static functions working on
 * captured copies, so they don't need the anchor; saving and emailing both encode through
 * writePng().
 */
#include "review/NativeSharePresenter.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include "platform/core/AtomicFile.h"
#include "platform/screen/ScreenGeometry.h"

namespace gm {

namespace {

// Returns a reference to one function-local object, so setDialogHook() assigns the same hook that
// opened() reads. It starts out empty.
NativeSharePresenter::DialogHook& dialogHook() {
  static NativeSharePresenter::DialogHook hook;
  return hook;
}

// The test for an empty hook is needed because calling an empty std::function throws.
void opened(QWidget* dialog) {
  if (dialogHook()) dialogHook()(dialog);
}

// Returns at once: the box is non-modal, has no parent and deletes itself when closed.
void showError(const QString& text, const QString& detail) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Glossmere"), text, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("shareErrorMessage"));
  box->setInformativeText(detail);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
  box->raise();
  box->activateWindow();
  opened(box);
}

}  // namespace

NativeSharePresenter& NativeSharePresenter::shared() {
  // Held by pointer, so no static destructor runs for it after the application object is gone.
  static auto* instance = new NativeSharePresenter();
  return *instance;
}

NativeSharePresenter::NativeSharePresenter(QObject* parent) : QObject(parent) {}

void NativeSharePresenter::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

void NativeSharePresenter::present(const QString& text, const QImage& image) {
  // One share at a time: the earlier one's anchor and menu go now, and its menu
  // no longer reports to us, so its ending cannot clean up this share.
  if (picker_) {
    // hide() emits aboutToHide before it returns, so the disconnect has to come first to keep
    // pickerEnded() out.
    picker_->disconnect(this);
    picker_->hide();
  }
  if (panel_) {
    panel_->close();
    // The menu is a child of the anchor and goes with it. Deferring the deletion keeps both valid
    // for any of their code still on the stack.
    panel_->deleteLater();
  }

  auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
  panel->setObjectName(QStringLiteral("shareAnchorPanel"));
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  panel->setAttribute(Qt::WA_TranslucentBackground);
  panel->setAttribute(Qt::WA_NoSystemBackground);
  panel->setFixedSize(2, 2);
  auto* view = new QWidget(panel);
  view->setGeometry(0, 0, 2, 2);
  // Centred on the pointer: its bottom-left corner one point left of and below it.
  const QPointF pointer = screen::mouseLocation();
  // A pointer at (100, 200) gives the rectangle from (99, 199) to (101, 201), which rectToQt()
  // converts before its corner is used.
  panel->move(screen::rectToQt(QRectF(pointer.x() - 1, pointer.y() - 1, 2, 2)).topLeft().toPoint());

  auto* picker = new QMenu(panel);
  picker->setObjectName(QStringLiteral("sharePicker"));
  picker->setAccessibleName(QStringLiteral("Share"));
  picker->addAction(QStringLiteral("Copy Text"), [text] { copyText(text); });
  picker->addAction(QStringLiteral("Copy Image"), [image] { copyImage(image); });
  picker->addAction(QStringLiteral("Save Image…"), [image] { saveImage(image); });
  picker->addAction(QStringLiteral("Email…"), [text, image] { emailShare(text, image); });
  // The menu hides before a chosen action runs; the action keeps its own copies.
  connect(picker, &QMenu::aboutToHide, this, [this, picker] { pickerEnded(picker); });

  // Set before the signal, so a slot connected to presented() can already read panel() and
  // picker(); show() also compares its anchor with panel_.
  panel_ = panel;
  picker_ = picker;
  emit presented(text, image);

  // The guarded pointers turn null if a widget is destroyed before this turn comes, and show()
  // then does nothing.
  QTimer::singleShot(0, this, [self = QPointer<NativeSharePresenter>(this), p = QPointer<QWidget>(panel),
                               v = QPointer<QWidget>(view), m = QPointer<QMenu>(picker)] {
    if (self) self->show(p, v, m);
  });
}

void NativeSharePresenter::show(QPointer<QWidget> panel, QPointer<QWidget> view, QPointer<QMenu> picker) {
  // Two present() calls in one turn queue two of these steps. The first finds its anchor is no
  // longer panel_, so only the second opens.
  if (!panel || !view || !picker || panel != panel_) return;
  panel->show();
  panel->raise();
  // Just below the anchor, which is just below the pointer.
  picker->popup(view->mapToGlobal(QPoint(0, view->height())));
}

void NativeSharePresenter::pickerEnded(QMenu* picker) {
  if (picker != picker_) return;
  // The actions belong to the menu, and the chosen one runs after aboutToHide; waiting a turn lets
  // it run before the menu is taken down. The second comparison with picker_ spares a share begun
  // in between.
  QTimer::singleShot(0, this, [self = QPointer<NativeSharePresenter>(this), m = QPointer<QMenu>(picker)] {
    if (self && m && m == self->picker_) self->cleanUp();
  });
}

void NativeSharePresenter::cleanUp() {
  if (panel_) {
    panel_->close();
    panel_->deleteLater();
  }
  // Cleared by hand because a QPointer empties itself only on destruction, which deleteLater()
  // postpones.
  panel_ = nullptr;
  picker_ = nullptr;
}

void NativeSharePresenter::copyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void NativeSharePresenter::copyImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

// Only opens the dialog and returns. Writing happens in the fileSelected handler, so a cancelled
// dialog writes nothing.
void NativeSharePresenter::saveImage(const QImage& image) {
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save Image"));
  dialog->setObjectName(QStringLiteral("shareSaveDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("PNG Image (*.png)"));
  // Completes a name typed without an extension: "card" becomes "card.png".
  dialog->setDefaultSuffix(QStringLiteral("png"));
  // The desktop's Pictures folder (XDG user dirs). The dialog cannot show a
  // folder that does not exist and would fall back on the working folder, so a
  // missing one is made, as the desktop's own tools do; home if that fails.
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty() || !QDir().mkpath(pictures)) pictures = QDir::homePath();
  dialog->setDirectory(pictures);
  dialog->selectFile(QStringLiteral("Glossmere.png"));
  QObject::connect(dialog, &QFileDialog::fileSelected, [image](const QString& path) {
    QString error;
    if (!writePng(image, path, &error)) showError(QStringLiteral("The image could not be saved."), error);
  });
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  opened(dialog);
}

// Encodes into memory first, so a null image or an encoding failure leaves an existing file at the
// path untouched. `error` may be null.
bool NativeSharePresenter::writePng(const QImage& image, const QString& path, QString* error) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
      if (error) *error = QStringLiteral("The image could not be encoded as PNG.");
      return false;
    }
  }
  return writeFileAtomically(path, png, error);
}

QString NativeSharePresenter::emailAttachmentFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Glossmere/Email");
}

// The folder and start time are fixed on the calling thread, before the worker begins. The
// returned future finishes when the sweep is done.
QFuture<void> NativeSharePresenter::removeEarlierEmailAttachments() {
  const QString folder = emailAttachmentFolder();
  // An image emailed while this runs is newer, and stays.
  const QDateTime start = QDateTime::currentDateTimeUtc();
  return QtConcurrent::run([folder, start] {
    // The pattern has to keep matching the file name template in emailShare(), or old images would
    // stay. A folder that doesn't exist yields an empty list.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("glossmere-share-*.png")}, QDir::Files);
    for (const QFileInfo& file : files) {
      if (file.lastModified().toUTC() < start) QFile::remove(file.filePath());
    }
  });
}

QString NativeSharePresenter::mailtoAddress(const QString& subject, const QString& body, const QString& attachmentPath) {
  QString text = body;
  // Every break is reduced to LF before being widened to CR LF; widening directly would turn an
  // existing CR LF into CR CR LF. "a\rb" ends up as "a%0D%0Ab".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  const auto encoded = [](const QString& field, const QByteArray& keep = {}) {
    return QString::fromLatin1(QUrl::toPercentEncoding(field, keep));
  };
  // Slashes stay readable in the path alone: "/tmp/a b.png" becomes "/tmp/a%20b.png". An "&"
  // inside a field is encoded, so it cannot start a new field.
  return QStringLiteral("mailto:?subject=") + encoded(subject) + QStringLiteral("&body=") + encoded(text) +
         QStringLiteral("&attach=") + encoded(attachmentPath, "/");
}

void NativeSharePresenter::emailShare(const QString& text, const QImage& image) {
  QString error;
  const QString folder = emailAttachmentFolder();
  if (!QDir().mkpath(folder)) {
    showError(QStringLiteral("The email could not be prepared."),
              QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  // The X's are replaced by a unique ending, so each email gets its own file. Automatic removal is
  // off because the file must outlive this function.
  QTemporaryFile attachment(folder + QStringLiteral("/glossmere-share-XXXXXX.png"));
  attachment.setAutoRemove(false);
  if (!attachment.open()) {
    error = attachment.errorString();
  } else {
    const QString path = attachment.fileName();
    // Closed but still on disk, the file reserves its name until writePng() replaces it.
    attachment.close();
    if (writePng(image, path, &error)) {
      // One ready-made address: xdg-email echoes separate fields through its shell,
      // which reads backslash escapes in them ("\c" would end the body).
      const QString address = mailtoAddress(QStringLiteral("Glossmere"), text, path);
      // Success means the process started, not that a message was composed or sent; the image
      // therefore stays behind.
      if (QProcess::startDetached(QStringLiteral("xdg-email"), {address})) return;
      error = QStringLiteral("xdg-email could not be started.");
    }
    // Reached when encoding, writing or starting xdg-email failed, so no mail client needs the
    // file.
    QFile::remove(path);
  }
  showError(QStringLiteral("The email could not be prepared."), error);
}

}  // namespace gm
