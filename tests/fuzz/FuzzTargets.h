#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace gm::fuzz {

// One input through one of the program's loaders. False when a property that
// must hold for every input does not (a loaded file must save and load back
// as the same records); a crash or hang is a failure too.
struct Target {
  const char* name;  // also the corpus folder's name
  std::function<bool(const QByteArray&)> run;
};

const std::vector<Target>& targets();
const Target* findTarget(const QString& name);

}  // namespace gm::fuzz
