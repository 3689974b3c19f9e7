// libFuzzer entry for one target, chosen at build time (GLOSSMERE_FUZZ_TARGET).
#include <cstdint>
#include <cstdlib>

#include "FuzzTargets.h"
#include "platform/core/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gm::setLogSink([](gm::LogChannel, const QString&) {});  // millions of "moved aside" lines otherwise
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gm::fuzz::Target* target = gm::fuzz::findTarget(QStringLiteral(GLOSSMERE_FUZZ_TARGET));
  if (!target) std::abort();
  if (!target->run(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))) std::abort();
  return 0;
}
