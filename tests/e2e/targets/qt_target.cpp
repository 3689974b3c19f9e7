// A plain Qt window for the end-to-end tests: shows a sentence as selectable text
// (--text) or as pixels only (--image), and prints where each word lies on screen
// as one JSON line, in X pixels, so the test knows where to point. --select START END
// selects a range and focuses the text, as a user would leave a selection; --at X Y
// places the window (in Qt's units).
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

QPoint nativePixels(const QWidget* w, const QPoint& global);

class ImageOfText : public QWidget {
 public:
  explicit ImageOfText(QString text) : text_(std::move(text)) {
    setMinimumSize(900, 160);
    QFont f = font();
    f.setPixelSize(32);
    setFont(f);
  }
  QJsonArray wordCentres() const {
    QJsonArray out;
    const QFontMetrics fm(font());
    const QRegularExpression re(QStringLiteral("\\S+"));
    for (auto it = re.globalMatch(text_); it.hasNext();) {
      const auto m = it.next();
      const int x = 40 + fm.horizontalAdvance(text_.left(m.capturedStart()));
      const int w = fm.horizontalAdvance(m.captured());
      const QPoint centre = nativePixels(this, mapToGlobal(QPoint(x + w / 2, 80 - fm.ascent() / 2 + fm.descent())));
      out.append(QJsonObject{{"word", m.captured()}, {"x", centre.x()}, {"y", centre.y()}});
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // With a QPoint, drawText takes y as the baseline and not as the top of the text.
    p.drawText(QPoint(40, 80 + QFontMetrics(font()).descent()), text_);
  }

 private:
  QString text_;
};

// Qt's units are X pixels divided by the screen's scale (QT_SCALE_FACTOR); the
// screen's origin is the same in both.
QPoint nativePixels(const QWidget* w, const QPoint& global) {
  const QScreen* screen = w->screen();
  const QPoint origin = screen->geometry().topLeft();
  return origin + (global - origin) * w->devicePixelRatioF();
}

QJsonArray editWordCentres(QTextEdit* edit) {
  QJsonArray out;
  const QString text = edit->toPlainText();
  const QRegularExpression re(QStringLiteral("[\\p{L}\\p{N}']+"));
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    QTextCursor a(edit->document());
    a.setPosition(m.capturedStart());
    QTextCursor b(edit->document());
    b.setPosition(m.capturedEnd());
    const QRect ra = edit->cursorRect(a);
    const QRect rb = edit->cursorRect(b);
    const QPoint centre =
        nativePixels(edit, edit->viewport()->mapToGlobal(QPoint((ra.left() + rb.left()) / 2, ra.center().y())));
    out.append(QJsonObject{{"word", m.captured()}, {"x", centre.x()}, {"y", centre.y()}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool image = args.contains(QStringLiteral("--image"));
  const int textIndex = static_cast<int>(args.indexOf(image ? QStringLiteral("--image") : QStringLiteral("--text")));
  const QString text = textIndex >= 0 && textIndex + 1 < args.size() ? args.at(textIndex + 1)
                                                                      : QStringLiteral("The house is red.");
  const int titleIndex = static_cast<int>(args.indexOf(QStringLiteral("--title")));
  const QString title = titleIndex >= 0 && titleIndex + 1 < args.size() ? args.at(titleIndex + 1)
                                                                         : QStringLiteral("Glossmere test target");

  const int atIndex = static_cast<int>(args.indexOf(QStringLiteral("--at")));
  const QPoint at = atIndex >= 0 && atIndex + 2 < args.size() ? QPoint(args.at(atIndex + 1).toInt(), args.at(atIndex + 2).toInt())
                                                              : QPoint(100, 100);
  const int selectIndex = static_cast<int>(args.indexOf(QStringLiteral("--select")));

  QWidget window;
  window.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&window);
  QTextEdit* edit = nullptr;
  ImageOfText* picture = nullptr;
  if (image) {
    picture = new ImageOfText(text);
    layout->addWidget(picture);
  } else {
    edit = new QTextEdit;
    edit->setPlainText(text);
    edit->setReadOnly(true);
    QFont f = edit->font();
    f.setPixelSize(24);
    edit->setFont(f);
    edit->setMinimumSize(900, 160);
    layout->addWidget(edit);
  }
  window.move(at);
  window.show();
  if (edit && selectIndex >= 0 && selectIndex + 2 < args.size()) {
    QTextCursor selection(edit->document());
    selection.setPosition(args.at(selectIndex + 1).toInt());
    selection.setPosition(args.at(selectIndex + 2).toInt(), QTextCursor::KeepAnchor);
    edit->setTextCursor(selection);
    edit->setFocus();
  }
  // Report once the window is mapped and laid out.
  QTimer::singleShot(300, [&] {
    const QJsonArray words = image ? picture->wordCentres() : editWordCentres(edit);
    const QByteArray line = QJsonDocument(QJsonObject{{"words", words}, {"pid", QCoreApplication::applicationPid()}})
                                .toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  return QApplication::exec();
}
