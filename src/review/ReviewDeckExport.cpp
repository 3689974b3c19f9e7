// The review window's Export tab: filters, the two file formats and the save.
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include "app/views/Buttons.h"
#include "app/views/SharedViews.h"
#include "app/views/WindowScenes.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Date.h"
#include "records/ReviewDeckStore.h"
#include "review/ReviewControls.h"
#include "review/ReviewDeckView.h"

namespace gm {

using look::Semantic;
using look::TextStyle;

namespace {

ReviewDeckView::SaveDialogResponder& saveDialogResponder() {
  static ReviewDeckView::SaveDialogResponder responder;
  return responder;
}

// The wording of the CSV's Status column. The check boxes in makeExportTab spell their labels
// separately ("Know it"), so a change here reaches the file and not the tab.
QString statusText(CardStatus status) {
  switch (status) {
    case CardStatus::New: return QStringLiteral("New");
    case CardStatus::KnowIt: return QStringLiteral("Know It");
    case CardStatus::ReviewAgain: return QStringLiteral("Review Again");
  }
  return {};
}

int rangeDays(ReviewDeckView::ExportDateRange range) {
  switch (range) {
    case ReviewDeckView::ExportDateRange::allTime: return 0;
    case ReviewDeckView::ExportDateRange::last7Days: return 7;
    case ReviewDeckView::ExportDateRange::last30Days: return 30;
    case ReviewDeckView::ExportDateRange::last90Days: return 90;
  }
  return 0;
}

// The same clock time N calendar days back in the user's time zone; none when
// there is no limit or the calendar cannot give one.
std::optional<Date> exportCutoff(ReviewDeckView::ExportDateRange range) {
  const int days = rangeDays(range);
  if (days == 0) return std::nullopt;
  // Local time comes before addDays so that the clock time is kept across a change to or from
  // summer time, when 7 days last 167 or 169 hours. On a Monday at 15:00 the 7-day range begins
  // the Monday before at 15:00, not at midnight.
  const QDateTime cutoff = qDateTimeFromDate(dateNow()).toLocalTime().addDays(-days);
  // No cutoff lets cards of all ages through, so a failed calculation widens the export rather
  // than emptying it.
  if (!cutoff.isValid()) return std::nullopt;
  return dateFromQDateTime(cutoff);
}

// Returns at once: the box lives on the heap, blocks no window and deletes itself when closed. The
// path goes into the main text, the reason into the informative text under it.
void showExportFailure(const QString& path, const QString& reason) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Export Failed"),
                              QStringLiteral("The cards could not be saved to \u201c%1\u201d.")
                                  .arg(QDir::toNativeSeparators(path)),
                              QMessageBox::Ok);
  box->setObjectName(QStringLiteral("exportFailedMessage"));
  box->setInformativeText(reason);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  bringWindowToFront(box);
}

}  // namespace

// ---- The file formats

QString ReviewDeckView::csvEscaped(const QString& field) {
  if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') && !field.contains(u'\r')) {
    return field;
  }
  QString quoted = field;
  // Inner quotes are doubled before the outer pair is added; in the other order the outer pair
  // would be doubled too. The field say "hi" becomes "say ""hi""".
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// Builds the whole file in memory: a header row, then one row per card in the order given, joined
// by line feeds with none after the last. An empty list gives the header alone.
QString ReviewDeckView::csvText(const std::vector<ReviewCard>& cards) {
  QStringList lines{QStringLiteral("Word,Translation,Status,DateAdded")};
  lines.reserve(qsizetype(cards.size()) + 1);
  for (const ReviewCard& card : cards) {
    // The calendar day in UTC, whatever the user's time zone.
    const QString day = qDateTimeFromDate(card.dateAdded).toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
    lines << QStringList{csvEscaped(card.sourceText), csvEscaped(card.translation), csvEscaped(statusText(card.status)),
                         csvEscaped(day)}
                 .join(u',');
  }
  // The byte order mark becomes the bytes EF BB BF when exportToFile encodes the text as UTF-8;
  // spreadsheet programs use it to tell UTF-8 from a local code page.
  return QChar(0xFEFF) + lines.join(u'\n');
}

// The two flags say where the field stands, because the "#" and "tags:" rules depend on it. A
// front reading #1 is quoted on whichever line it opens; one reading tags: verb is quoted on the
// first line of the file and left bare further down.
QString ReviewDeckView::ankiField(const QString& field, bool opensLine, bool opensFile) {
  // Anki's importer takes a tab or a line break as the end of a field or a note,
  // unless the field is in double quotes (inner quotes doubled). It also skips a line
  // that begins with "#" (a comment, or a header such as "#separator:") and a first
  // line that begins with "tags:" (the tags to add); a quoted front begins with '"'.
  const bool special = field.contains(u'\t') || field.contains(u'\n') || field.contains(u'\r') ||
                       field.contains(u'"') || (opensLine && field.startsWith(u'#')) ||
                       (opensFile && field.startsWith(QStringLiteral("tags:")));
  if (!special) return field;
  QString quoted = field;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString ReviewDeckView::ankiText(const std::vector<ReviewCard>& cards) {
  QStringList lines;
  lines.reserve(qsizetype(cards.size()));
  // The list is still empty while the first front is built, so opensFile is true for that card and
  // false for the rest. The translation follows the tab and never opens a line, so it is passed
  // without flags.
  for (const ReviewCard& card : cards)
    lines << ankiField(card.sourceText, true, lines.isEmpty()) + u'\t' + ankiField(card.translation);
  return lines.join(u'\n');
}

QString ReviewDeckView::exportButtonLabel(int count, ExportFormat format) {
  return QStringLiteral("Export %1 %2 as %3\u2026")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("card") : QStringLiteral("cards"))
      .arg(format == ExportFormat::csv ? QStringLiteral("CSV") : QStringLiteral("Anki text"));
}

// ---- Filters and the save

std::vector<ReviewCard> ReviewDeckView::cardsForExport() const {
  const std::optional<Date> cutoff = exportCutoff(exportDateRange_);
  std::vector<ReviewCard> result;
  for (const ReviewCard& card : store_.cards()) {
    // A status that is neither New nor KnowIt falls under includeReviewAgain_, so a new CardStatus
    // value would follow that check box until it gets a case here.
    const bool statusPasses = card.status == CardStatus::New        ? includeNew_
                              : card.status == CardStatus::KnowIt   ? includeKnowIt_
                                                                    : includeReviewAgain_;
    if (!statusPasses) continue;
    // A card added exactly at the cutoff stays in.
    if (cutoff && card.dateAdded < *cutoff) continue;
    result.push_back(card);
  }
  return result;
}

// Replaces the responder for all views, from the next exportToFile call on; a call already waiting
// on its timer holds its own copy.
void ReviewDeckView::setSaveDialogResponder(SaveDialogResponder responder) {
  saveDialogResponder() = std::move(responder);
}

// Fixes the content first, then opens the dialog and returns; the writing happens later, in the
// fileSelected handler. The filter runs again here, so the cards written are those that match at
// the click, not at the last refreshExport().
void ReviewDeckView::exportToFile() {
  const std::vector<ReviewCard> cards = cardsForExport();
  if (cards.empty()) return;
  // The text is fixed now: filters changed while the dialog is open do not change it.
  const bool csv = exportFormat_ == ExportFormat::csv;
  const QByteArray bytes = (csv ? csvText(cards) : ankiText(cards)).toUtf8();

  // A dialog of its own, not a sheet of the review window, left open without blocking it.
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Export"), QDir::homePath(),
                                 csv ? QStringLiteral("Comma-separated values (*.csv)")
                                     : QStringLiteral("Plain text (*.txt)"));
  dialog->setObjectName(QStringLiteral("exportSaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("txt"));
  dialog->selectFile(csv ? QStringLiteral("glossmere_cards.csv") : QStringLiteral("glossmere_cards_anki.txt"));
  dialog->setWindowModality(Qt::NonModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The handler holds its own copy of the bytes and does not touch the view, so the save does not
  // need the review window to be there still. The dialog has no parent either and frees itself on
  // close.
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [bytes](const QString& path) {
    if (path.isEmpty()) return;
    QString reason;
    // Atomic and checked: a failed or short write keeps an existing file as it was.
    // The message tells the user what failed; nothing else needs to know.
    if (!writeFileAtomically(path, bytes, &reason)) showExportFailure(path, reason);
  });
  bringWindowToFront(dialog);
  // With a delay of 0 the responder runs from the event loop, after this method has returned. The
  // lambda copies the responder, although the name here is a reference.
  if (const SaveDialogResponder& responder = saveDialogResponder()) {
    // The dialog is the timer's context: gone with it if it was closed first.
    QTimer::singleShot(0, dialog, [dialog, responder] { responder(*dialog); });
  }
}

// ---- The tab

QWidget* ReviewDeckView::makeExportTab() {
  auto* scroll = new QScrollArea(tabs_);
  scroll->setObjectName(QStringLiteral("exportTab"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* page = new QWidget(scroll);
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(14);

  // Format.
  auto* formats = new QWidget;
  auto* formatStack = new QVBoxLayout(formats);
  formatStack->setContentsMargins(0, 0, 0, 0);
  formatStack->setSpacing(6);
  auto* csv = new QRadioButton(QStringLiteral("CSV  (.csv)"), formats);
  csv->setObjectName(QStringLiteral("csvFormat"));
  auto* anki = new QRadioButton(QStringLiteral("Anki \u2013 tab-separated text  (.txt)"), formats);
  anki->setObjectName(QStringLiteral("ankiFormat"));
  auto* group = new QButtonGroup(formats);
  group->addButton(csv, int(ExportFormat::csv));
  group->addButton(anki, int(ExportFormat::anki));
  // Checked before the handler is connected, so this does not write exportFormat_; the member has
  // to start as csv for the two to agree.
  csv->setChecked(true);
  formatStack->addWidget(csv);
  formatStack->addWidget(anki);
  auto* caption = new SemanticLabel(QStringLiteral("Front \u21e5 Back, one card per line \u2014 import via Anki \u2192 "
                                                   "File \u2192 Import. Not a .apkg binary package."),
                                    look::font(TextStyle::Caption), Semantic::Secondary, formats);
  caption->setObjectName(QStringLiteral("ankiCaption"));
  caption->setWordWrap(true);
  ankiCaption_ = caption;
  formatStack->addWidget(caption);
  connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // A change of format toggles two buttons, the old one off and the new one on; skipping the
    // first leaves one refresh per change.
    if (!checked) return;
    exportFormat_ = ExportFormat(id);
    refreshExport();
  });
  stack->addWidget(new SectionCard(QStringLiteral("Format"), QStringLiteral("doc.text"), Semantic::Blue, formats, page));

  // Status.
  auto* statuses = new QWidget;
  auto* statusRow = new QHBoxLayout(statuses);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(20);
  const struct {
    const char* object;
    QString label;
    bool ReviewDeckView::*flag;
  } toggles[] = {{"includeNew", QStringLiteral("New"), &ReviewDeckView::includeNew_},
                 {"includeKnowIt", QStringLiteral("Know it"), &ReviewDeckView::includeKnowIt_},
                 {"includeReviewAgain", QStringLiteral("Review again"), &ReviewDeckView::includeReviewAgain_}};
  for (const auto& t : toggles) {
    auto* box = new QCheckBox(t.label, statuses);
    box->setObjectName(QString::fromLatin1(t.object));
    box->setChecked(this->*t.flag);
    // The pointer to member is copied into the lambda because toggles is gone once this method
    // returns. setChecked ran before the connection, so filling in the box does not refresh.
    connect(box, &QCheckBox::toggled, this, [this, flag = t.flag](bool on) {
      this->*flag = on;
      refreshExport();
    });
    statusRow->addWidget(box);
  }
  statusRow->addStretch(1);
  stack->addWidget(new SectionCard(QStringLiteral("Include cards with status"),
                                   QStringLiteral("line.3.horizontal.decrease.circle"), Semantic::Teal, statuses, page));

  // Date added.
  auto* range = new QComboBox;
  range->setObjectName(QStringLiteral("dateRange"));
  range->setAccessibleName(QStringLiteral("Date added"));
  // The order has to match ExportDateRange, as the index is cast to it. Adding the first item
  // already selects it, before the handler is connected.
  range->addItems({QStringLiteral("All time"), QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days"),
                   QStringLiteral("Last 90 days")});
  range->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(range, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1, which a combo box gives when nothing is selected, becomes 0.
    exportDateRange_ = ExportDateRange(std::clamp(index, 0, 3));
    refreshExport();
  });
  stack->addWidget(new SectionCard(QStringLiteral("Date added"), QStringLiteral("calendar"), Semantic::Orange, range, page));

  stack->addWidget(new Divider(page));

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  noMatch_ = new SemanticLabel(QStringLiteral("No cards match the current filters."), look::font(TextStyle::Body),
                               Semantic::Secondary, page);
  noMatch_->setObjectName(QStringLiteral("noMatchingCards"));
  row->addWidget(noMatch_);
  auto* button = new ProminentButton(QString(), page);
  button->setObjectName(QStringLiteral("exportButton"));
  connect(button, &QPushButton::clicked, this, &ReviewDeckView::exportToFile);
  // Set after ankiCaption_ and noMatch_, so a non-null exportButton_ tells refreshExport() that
  // all three exist.
  exportButton_ = button;
  row->addWidget(button);
  row->addStretch(1);
  stack->addLayout(row);
  stack->addStretch(1);

  // The scroll area takes ownership of the page and needs its layout in place by now; a layout
  // added afterwards would leave the page unseen.
  scroll->setWidget(page);
  return scroll;
}

// Counts with the same filter that exportToFile uses. Either the notice or the button is on show,
// never both: at 0 the notice, from 1 up the button with the count in its label.
void ReviewDeckView::refreshExport() {
  if (!exportButton_) return;
  const int count = int(cardsForExport().size());
  ankiCaption_->setVisible(exportFormat_ == ExportFormat::anki);
  noMatch_->setVisible(count == 0);
  exportButton_->setVisible(count > 0);
  exportButton_->setText(exportButtonLabel(count, exportFormat_));
}

}  // namespace gm
