#pragma once

#include <QFuture>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace gm {

// Offers one share at a time in a menu that opens just below the pointer, with
// the services a Linux desktop has for a text and an image: the clipboard, a
// PNG file and the mail client. Main thread only.
//
// A share goes prepared (anchor placed, menu built) → shown (one event-loop turn
// later) → ended (the menu closed, with or without a choice) → cleaned (one turn
// later: anchor closed, fields empty). A new share closes the earlier anchor and
// menu at once; the earlier share's pending steps then find they are stale and do nothing.
class NativeSharePresenter : public QObject {
  Q_OBJECT
 public:
  // Created on first use, never released.
  static NativeSharePresenter& shared();

  void present(const QString& text, const QImage& image);

  // The share in progress: its invisible 2 × 2 anchor at the pointer and its menu.
  QWidget* panel() const { return panel_; }
  QMenu* picker() const { return picker_; }

  // Called with every dialog the presenter opens (the save dialog, an error
  // message), right after it is shown non-modally, so tests can answer it.
  using DialogHook = std::function<void(QWidget* dialog)>;
  static void setDialogHook(DialogHook hook);

  // The services, as the menu runs them.
  static void copyText(const QString& text);
  static void copyImage(const QImage& image);
  static void saveImage(const QImage& image);
  static void emailShare(const QString& text, const QImage& image);

  // Encodes the image as PNG and replaces the file atomically; false with a
  // description when any step (encoding, open, write, flush, commit) fails.
  static bool writePng(const QImage& image, const QString& path, QString* error);

  // The mail client reads an emailed image after the share has ended, so the images
  // stay in a folder of the application's own ($XDG_CACHE_HOME/Glossmere/Email) until
  // the next start, which removes them.
  static QString emailAttachmentFolder();
  // Removes, on a worker thread, the images of that folder made before this call.
  static QFuture<void> removeEarlierEmailAttachments();
  // The mailto: address of a message: every character of the fields but the unreserved
  // ones percent-encoded, line breaks as CR LF, the attachment as its path.
  static QString mailtoAddress(const QString& subject, const QString& body, const QString& attachmentPath);

 signals:
  // Emitted by present() once the share is prepared.
  void presented(const QString& text, const QImage& image);

 private:
  explicit NativeSharePresenter(QObject* parent = nullptr);
  void show(QPointer<QWidget> panel, QPointer<QWidget> view, QPointer<QMenu> picker);
  void pickerEnded(QMenu* picker);
  void cleanUp();

  QPointer<QWidget> panel_;
  QPointer<QMenu> picker_;
};

}  // namespace gm
