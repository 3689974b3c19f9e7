/*
 * Builds one fixed-width window and moves it between a busy state and three kinds of result. The
 * constructor makes every widget once and ends in showChecking(). After that, showChecking() and
 * showOutcome() change only texts, visibility, the stored download address and the default button,
 * then call fitHeight() because the set of shown rows has changed. The text getters and isBusy()
 * read the widgets themselves, so no second copy of the state has to be kept in step.
 */
#include "setup/UpdateWindow.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/views/LookAndFeel.h"
#include "app/views/WindowScenes.h"
#include "platform/workspace/Workspace.h"

namespace gm {

using look::Semantic;
using look::TextStyle;

UpdateWindow::UpdateWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(kTitle);
  // Closing only hides the window. UpdateController owns it through a unique_ptr and shows it
  // again for the next check, so deletion on close would leave that pointer dangling.
  setAttribute(Qt::WA_DeleteOnClose, false);
  openUrl = [](const QUrl& url) { return Workspace::openUrl(url); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  auto* icon = new QLabel(this);
  look::followAppearance(icon, [icon] {
    icon->setPixmap(look::symbolPixmap(QStringLiteral("character.bubble"), 40, look::Color(Semantic::Accent).resolve(),
                                       icon->devicePixelRatioF()));
  });
  icon->setAlignment(Qt::AlignTop);
  icon->setAccessibleName(QStringLiteral("Glossmere"));
  top->addWidget(icon, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  headline_ = new QLabel(this);
  headline_->setFont(look::font(TextStyle::Headline, QFont::Bold));
  headline_->setWordWrap(true);
  headline_->setTextFormat(Qt::PlainText);
  details_ = new QLabel(this);
  details_->setFont(look::font(TextStyle::Callout));
  details_->setWordWrap(true);
  // By default QLabel guesses whether a text is rich text; a failure reason that looks like markup
  // must appear as it is written.
  details_->setTextFormat(Qt::PlainText);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  look::followAppearance(details_, [label = details_] {
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, look::Color(Semantic::Secondary).resolve());
    label->setPalette(secondary);
  });
  progress_ = new QProgressBar(this);
  // A minimum and maximum of 0 put the bar into its busy animation, since no progress value is set
  // on it.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(8);
  progress_->setAccessibleName(QStringLiteral("Checking for updates"));
  texts->addWidget(headline_);
  texts->addWidget(details_);
  texts->addWidget(progress_);
  texts->addStretch(1);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  // Notes come from the network: shown as plain text only, never as markup.
  notes_ = new QPlainTextEdit(this);
  notes_->setReadOnly(true);
  notes_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  notes_->setFont(look::font(TextStyle::Callout));
  notes_->setMinimumHeight(120);
  notes_->setAccessibleName(QStringLiteral("Release notes"));
  layout->addWidget(notes_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setAccessibleName(QStringLiteral("Close"));
  download_ = new QPushButton(QStringLiteral("Open Download Page"), this);
  download_->setAccessibleName(QStringLiteral("Open Download Page"));
  download_->setAccessibleDescription(QStringLiteral("Opens the page of the new version in your browser."));
  buttons->addWidget(close_);
  buttons->addWidget(download_);
  layout->addLayout(buttons);

  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  connect(download_, &QPushButton::clicked, this, [this] {
    // An empty QUrl is not valid, so a click does nothing unless showOutcome() has stored a page.
    // The second test is needed because openUrl can be replaced from outside and calling an empty
    // std::function throws.
    if (downloadPage_.isValid() && openUrl) openUrl(downloadPage_);
  });

  // The width has to be fixed before showChecking(), whose fitHeight() measures the wrapped labels
  // at width().
  setFixedWidth(420);
  showChecking();
}

void UpdateWindow::showChecking() {
  headline_->setText(QStringLiteral("Checking for updates…"));
  details_->clear();
  details_->hide();
  progress_->show();
  notes_->hide();
  download_->hide();
  // Forgets the page of an earlier result, so it cannot be opened while a new check runs.
  downloadPage_ = QUrl();
  close_->setDefault(true);
  fitHeight();
}

void UpdateWindow::showOutcome(const UpdateCheckOutcome& outcome) {
  // Each result starts from the same bare layout, so nothing of a previous one stays behind; only
  // the updateAvailable case brings the notes and the button back.
  progress_->hide();
  notes_->hide();
  download_->hide();
  downloadPage_ = QUrl();
  details_->show();
  const QString running = outcome.runningVersion.toString();
  switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::upToDate:
      headline_->setText(QStringLiteral("You’re up to date"));
      details_->setText(QStringLiteral("Glossmere %1 is the newest version.").arg(running));
      close_->setDefault(true);
      break;
    case UpdateCheckOutcome::Kind::updateAvailable: {
      // An outcome of this kind must carry a release: dereferencing an empty optional is undefined
      // behaviour.
      const ReleaseFeed& release = *outcome.release;
      headline_->setText(QStringLiteral("Glossmere %1 is available").arg(release.version.toString()));
      // One arg() call with three values fills all the places in a single pass, so an inserted
      // text is not itself searched for place markers.
      details_->setText(QStringLiteral("You have version %1. Version %2 was released on %3. Install it with your "
                                       "package manager or the commands on its download page.")
                            .arg(running, release.version.toString(),
                                 QLocale().toString(release.releaseDate, QLocale::LongFormat)));
      notes_->setPlainText(release.releaseNotes);
      // Notes made only of white space count as none and leave the box hidden.
      notes_->setVisible(!release.releaseNotes.trimmed().isEmpty());
      downloadPage_ = release.downloadPage;
      download_->show();
      download_->setDefault(true);
      break;
    }
    case UpdateCheckOutcome::Kind::failed:
      headline_->setText(QStringLiteral("Could not check for updates"));
      details_->setText(outcome.failureReason);
      close_->setDefault(true);
      break;
  }
  fitHeight();
}

void UpdateWindow::fitHeight() {
  // Wrapped labels: the height for the window's fixed width, not for their one-line width.
  layout()->activate();
  const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
  // The layout's minimum is the lower bound, and it includes the 120 pixels of the notes while
  // they are shown: a wanted height of 180 with a minimum of 210 gives 210.
  resize(width(), std::max(h, layout()->totalMinimumSize().height()));
}

void UpdateWindow::bringToFront() {
  // showNormal() also makes the window visible, so a restored window skips the centring below and
  // keeps its place.
  if (isMinimized()) showNormal();
  // Opened afresh (not only brought forward): in the middle of the screen.
  if (!isVisible()) centerOnScreen(this);
  show();
  raise();
  activateWindow();
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
  // Escape does what the Close button does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  // Other keys, and Escape together with a modifier, keep their usual handling.
  QWidget::keyPressEvent(event);
}

QString UpdateWindow::headline() const { return headline_->text(); }
// isHidden() asks whether the label itself was hidden, not whether it is on screen, so the getters
// also answer while the whole window is closed.
QString UpdateWindow::details() const { return details_->isHidden() ? QString() : details_->text(); }
QString UpdateWindow::releaseNotes() const { return notes_->isHidden() ? QString() : notes_->toPlainText(); }
bool UpdateWindow::isBusy() const { return !progress_->isHidden(); }

}  // namespace gm
