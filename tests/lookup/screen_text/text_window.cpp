// Shows a frameless window with one line of text at a given place, for the
// screen-capture tests:  glossmere_text_window X Y WIDTH HEIGHT PIXELS TEXT [dark]
// Prints "ready" once the window has been painted.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 7) return 2;
  const QStringList args = app.arguments();
  const bool dark = argc > 7 && args.at(7) == QLatin1String("dark");
  QLabel label(args.at(6));
  label.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  label.setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(args.at(5).toInt());
  label.setFont(font);
  label.setAutoFillBackground(true);
  QPalette p = label.palette();
  p.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : Qt::white);
  p.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : Qt::black);
  label.setPalette(p);
  label.setGeometry(args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt());
  label.show();
  label.raise();
  QTimer::singleShot(300, [] {
    std::puts("ready");
    std::fflush(stdout);
  });
  return app.exec();
}
