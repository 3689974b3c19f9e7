// A second X client for the share tests: prints the clipboard's text, or saves
// its image as PNG, as any other application would receive them.
//   glossmere_clipboard_reader text
//   glossmere_clipboard_reader image OUT.png
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return 2;
  if (argc >= 2 && std::strcmp(argv[1], "text") == 0) {
    if (!data->hasText()) return 1;
    const QByteArray utf8 = data->text().toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "image") == 0) {
    if (!data->hasFormat(QStringLiteral("image/png"))) return 1;
    QImage image;
    if (!image.loadFromData(data->data(QStringLiteral("image/png")), "PNG")) return 1;
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
  }
  return 2;
}
