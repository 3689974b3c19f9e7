// A Qt window with known texts for the accessibility tests, driven over stdin:
//   point WORD    -> "at X Y": root coordinates of WORD's second character
//   button        -> "at X Y": the middle of the "Open file" button
//   blank         -> "at X Y": the middle of an area that shows no text
//   select TEXT   -> "ok": selects TEXT in the text field and gives it the focus
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void reply(const QString& line) {
  std::cout << line.toStdString() << std::endl;
}

QString at(const QPoint& p) { return QStringLiteral("at %1 %2").arg(p.x()).arg(p.y()); }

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
      const int i = text.indexOf(arg);
      QTextCursor c(edit->document());
      c.setPosition(i + 1);
      const QRect a = edit->cursorRect(c);
      c.setPosition(i + 2);
      const QRect b = edit->cursorRect(c);
      const QPoint local((a.left() + b.left()) / 2, a.center().y());
      reply(at(edit->viewport()->mapToGlobal(local)));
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
