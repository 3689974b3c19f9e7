#pragma once

#include <QFuture>
#include <QString>

namespace gm {

// Pays the language layer's one-time costs off the press path: the recogniser's
// models and dictionaries for English and the learning language, CC-CEDICT, MeCab
// and the ICU transforms load on a worker thread; the word tagger's pipeline is
// started (without waiting) on the calling thread, which must be the main thread.
// Everything also loads lazily on first use without it.
QFuture<void> warmUpLanguageServices(const QString& learningLanguageCode);

}  // namespace gm
