/*
 * Translates each argument from the third on, between the two languages named first, and prints
 * the result or the error.
 */
#include <QCoreApplication>
#include <cstdio>
#include "platform/translation/TranslationEngine.h"
#include <optional>
using namespace gm;
// Makes a coroutine task blocking: the runner stores its value or exception, and events are
// processed until one is set.
template <class T> T run(QCoro::Task<T> task) {
  std::optional<T> result; std::exception_ptr error;
  auto runner = [&]() -> QCoro::Task<void> { try { result.emplace(co_await std::move(task)); } catch (...) { error = std::current_exception(); } };
  auto running = runner();
  while (!result && !error) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  auto e = makeLinuxTranslationEngine();
  auto s = run(e->makeSession(LocaleLanguage(argv[1]), LocaleLanguage(argv[2])));
  for (int i = 3; i < argc; ++i) {
    // Caught per word, so one failure does not stop the rest.
    try { std::printf("%s → %s\n", argv[i], qPrintable(run(s->translate(QString::fromUtf8(argv[i]))))); }
    catch (const TranslationError& x) { std::printf("%s → (%s)\n", argv[i], qPrintable(x.description())); }
  }
}
