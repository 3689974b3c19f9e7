#pragma once

#include <QFuture>
#include <QString>

namespace gm {

// Pays the language layer's one-time costs off the press path: the recogniser's
// models and dictionaries for English and the learning language, CC-CEDICT, MeCab
// and the ICU transforms load on a worker thread. (The word tagger's programs are
// started by a press that takes the word road instead: they are released again when
// unused.)
// Everything also loads lazily on first use without it. English and this language
// become the spell checker's resident languages: others are released when unused;
// CC-CEDICT stays loaded only for a learner of Chinese.
QFuture<void> warmUpLanguageServices(const QString& learningLanguageCode);

}  // namespace gm
