#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

#include "setup/UpdateChecker.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace gm {

// The small window that shows one update check: checking, up to date, a newer
// version with its notes and a button to its download page, or the failure.
class UpdateWindow : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Software Update");

  explicit UpdateWindow(QWidget* parent = nullptr);

  void showChecking();
  void showOutcome(const UpdateCheckOutcome& outcome);
  // Raises the window and asks the window manager to activate it.
  void bringToFront();

  // Opens the download page; the desktop's browser unless a test answers it.
  std::function<bool(const QUrl&)> openUrl;

  QString headline() const;
  QString details() const;
  QString releaseNotes() const;
  QPushButton* downloadButton() const { return download_; }
  QPushButton* closeButton() const { return close_; }
  bool isBusy() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fitHeight();

  QLabel* headline_;
  QLabel* details_;
  QPlainTextEdit* notes_;
  QProgressBar* progress_;
  QPushButton* download_;
  QPushButton* close_;
  QUrl downloadPage_;
};

}  // namespace gm
