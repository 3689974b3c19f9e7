// A Qt window with known texts for the accessibility tests, driven over stdin:
//   point WORD    -> "at X Y": root coordinates of WORD's second character
//   button        -> "at X Y": the middle of the "Open file" button
//   blank         -> "at X Y": the middle of an area that shows no text
//   select TEXT   -> "ok": selects TEXT in the text field and gives it the focus
//   open X Y TEXT -> "at X Y": opens a second window at X, Y showing TEXT; the point of its second character
//   close         -> "ok": closes the second window
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void reply(const QString& line) {
  std::cout << line.toStdString() << std::endl;
}

// In X pixels: Qt's units times its scale (QT_SCALE_FACTOR), from the screen's origin at 0, 0.
QString at(const QPoint& p) {
  const double scale = qApp->primaryScreen()->devicePixelRatio();
  return QStringLiteral("at %1 %2").arg(qRound(p.x() * scale)).arg(qRound(p.y() * scale));
}

// Root coordinates of the character at index i of the edit's text.
QPoint pointOf(QTextEdit* edit, int i) {
  QTextCursor c(edit->document());
  c.setPosition(i);
  const QRect a = edit->cursorRect(c);
  c.setPosition(i + 1);
  const QRect b = edit->cursorRect(c);
  return edit->viewport()->mapToGlobal(QPoint((a.left() + b.left()) / 2, a.center().y()));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  QApplication app(argc, argv);
  const QString text = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("Hello, world!");
  const int x = argc > 2 ? std::stoi(argv[2]) : 40;
  const int y = argc > 3 ? std::stoi(argv[3]) : 40;

  QWidget window;
  window.setWindowTitle(QString());
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QTextEdit;
  edit->setPlainText(text);
  edit->setFixedHeight(120);
  auto* button = new QPushButton(QStringLiteral("Open file"));
  auto* blank = new QWidget;
  blank->setFixedHeight(80);
  layout->addWidget(edit);
  layout->addWidget(button);
  layout->addWidget(blank);
  window.setGeometry(x, y, 560, 300);
  window.show();
  window.activateWindow();

  std::unique_ptr<QWidget> second;
  QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string raw;
    if (!std::getline(std::cin, raw)) {
      app.quit();
      return;
    }
    const QString line = QString::fromStdString(raw);
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString arg = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("point")) {
      reply(at(pointOf(edit, text.indexOf(arg) + 1)));
    } else if (command == QLatin1String("open")) {
      second = std::make_unique<QWidget>();
      auto* secondEdit = new QTextEdit;
      secondEdit->setPlainText(line.section(QLatin1Char(' '), 3));
      (new QVBoxLayout(second.get()))->addWidget(secondEdit);
      second->setGeometry(arg.section(QLatin1Char(' '), 0, 0).toInt(), arg.section(QLatin1Char(' '), 1, 1).toInt(),
                          400, 160);
      second->show();
      QApplication::processEvents();
      reply(at(pointOf(secondEdit, 1)));
    } else if (command == QLatin1String("close")) {
      second.reset();
      reply(QStringLiteral("ok"));
    } else if (command == QLatin1String("button")) {
      reply(at(button->mapToGlobal(button->rect().center())));
    } else if (command == QLatin1String("blank")) {
      reply(at(blank->mapToGlobal(blank->rect().center())));
    } else if (command == QLatin1String("select")) {
      const int i = text.indexOf(arg);
      QTextCursor c(edit->document());
      c.setPosition(i);
      c.setPosition(i + arg.size(), QTextCursor::KeepAnchor);
      edit->setTextCursor(c);
      window.activateWindow();
      edit->setFocus();
      reply(QStringLiteral("ok"));
    } else {
      reply(QStringLiteral("error"));
    }
  });
  reply(QStringLiteral("ready"));
  return app.exec();
}
