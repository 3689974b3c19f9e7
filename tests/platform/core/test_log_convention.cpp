// Every line the program writes names the type that reports it: "[Type] …".
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(LogConvention, EveryLineBeginsWithItsReporterInBrackets) {
  // A call's first argument: a literal starting with "[Name] " or "[%1] " (a store's label).
  const QRegularExpression call(R"((?:logLine|printLine)\(\s*([^;]*))");
  const QRegularExpression prefixed(R"(^QStringLiteral\("\[(?:[A-Z][A-Za-z]+|%1)\] )");
  const QRegularExpression bypass(R"(\b(?:std::cerr|std::cout|fprintf|printf|qWarning|qDebug|qInfo|qCritical)\b)");
  QStringList offenders;
  int calls = 0;
  QDirIterator it(QStringLiteral(GLOSSMERE_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith("/platform/core/Log.cpp") || path.endsWith("/platform/core/Log.h")) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = call.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      const QString argument = match.captured(1);
      // Only a line written out here is checked: declarations and the forwarding of a
      // line made elsewhere (a variable, `line.arg(…)`) are not lines of their own.
      if (!argument.startsWith("QStringLiteral(") && !argument.startsWith('"')) continue;
      ++calls;
      if (!prefixed.match(argument).hasMatch()) offenders << path + ": " + argument.left(80);
    }
    for (auto m = bypass.globalMatch(text); m.hasNext();) offenders << path + ": " + m.next().captured(0);
  }
  EXPECT_GT(calls, 20);
  EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
}

}  // namespace
