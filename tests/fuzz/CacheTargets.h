#pragma once

#include "FuzzTargets.h"

namespace gm::fuzz {

// The cache files' readers: any bytes as a cache file, and any content behind each
// format's own header (with sums that match, so the reader gets past them).
std::vector<Target> cacheTargets();

// A sound input of each cache target, made by its reader from the targets' small data
// (the corpus's seeds; made again with glossmere_fuzz_seeds when a format changes).
QByteArray cacheSeed(const QString& target);

}  // namespace gm::fuzz
