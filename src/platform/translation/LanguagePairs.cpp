/*
 * Holds the table of dictionaries, Apertium modes and programs that serve each direction to or
 * from English, and checks which of them are on this machine. languagePair fills in a LanguagePair
 * for two language codes, components flattens it into one list, and missingComponents puts each
 * item of that list to componentPresent. A piece that components leaves out is therefore never
 * reported missing.
 */
#include "platform/translation/LanguagePairs.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "platform/language/Cedict.h"

namespace gm {
namespace {

PairComponent dict(const QString& name, const QString& package, DictdStyle style = DictdStyle::freedict) {
  return {PairComponent::Kind::dictionary, name, package, style};
}
// fra and eng give the name freedict-fra-eng and the package dict-freedict-fra-eng.
PairComponent freedict(const QString& from, const QString& to) {
  const QString name = QStringLiteral("freedict-%1-%2").arg(from, to);
  return dict(name, QStringLiteral("dict-") + name);
}
PairComponent mode(const QString& name, const QString& package) {
  return {PairComponent::Kind::apertiumMode, name, package, DictdStyle::freedict};
}

// Both directions come in one package, so different components can carry the same package name.
const PairComponent kEngSpa = mode(QStringLiteral("eng-spa"), QStringLiteral("apertium-eng-spa"));
const PairComponent kSpaEng = mode(QStringLiteral("spa-eng"), QStringLiteral("apertium-eng-spa"));

}  // namespace

QList<PairComponent> LanguagePair::components() const {
  QList<PairComponent> all = forward + reverse + opposite + modes + programs;
  // Pairs with modes also need this program, so it is added here once instead of in each branch of
  // languagePair.
  if (!modes.isEmpty())
    all.prepend({PairComponent::Kind::apertiumProgram, QStringLiteral("apertium-wblank-mode"),
                 QStringLiteral("apertium"), DictdStyle::freedict});
  if (cedict) all.append({PairComponent::Kind::cedict, QStringLiteral("CC-CEDICT"), QString(), DictdStyle::freedict});
  return all;
}

std::optional<LanguagePair> languagePair(const QString& source, const QString& target) {
  const bool fromEnglish = source == u"en";
  const QString other = fromEnglish ? target : source;
  // One side must be English. English to English gets past this test and ends in the last branch,
  // which returns nullopt.
  if (!fromEnglish && target != u"en") return std::nullopt;
  LanguagePair p;
  p.source = source;
  p.target = target;
  // Debian's three-letter dictionary names.
  static const QHash<QString, QString> iso3{{"fr", "fra"}, {"it", "ita"}, {"pt", "por"}, {"es", "spa"},
                                            {"ja", "jpn"}, {"de", "deu"}, {"ru", "rus"}};
  const QString x = iso3.value(other);
  if (other == u"fr" || other == u"it" || other == u"pt" || other == u"es" || other == u"ja") {
    // Small FreeDict dictionaries both ways: each side also reads the other backwards,
    // except the large Japanese → English one, too slow to invert for little gain.
    p.forward = {fromEnglish ? freedict("eng", x) : freedict(x, "eng")};
    // Into Japanese, the jpn-eng dictionary goes to opposite; from Japanese, eng-jpn is still read
    // backwards through reverse.
    if (fromEnglish && other == u"ja") {
      p.opposite = {freedict(x, "eng")};
    } else {
      p.reverse = {fromEnglish ? freedict(x, "eng") : freedict("eng", x)};
    }
  }
  if (other == u"fr") {
    // List order is running order: each stage gets the text the one before it put out, so Spanish
    // must be the output of the first mode and the input of the second.
    p.modes = fromEnglish ? QList{kEngSpa, mode("es-fr", "apertium-fr-es")} : QList{mode("fr-es", "apertium-fr-es"), kSpaEng};
  } else if (other == u"it") {
    p.modes = fromEnglish ? QList{kEngSpa, mode("spa-ita", "apertium-spa-ita")}
                          : QList{mode("ita-spa", "apertium-spa-ita"), kSpaEng};
    if (!fromEnglish)
      p.programs = {{PairComponent::Kind::apertiumProgram, QStringLiteral("cg-proc"), QStringLiteral("cg3"),
                     DictdStyle::freedict}};
  } else if (other == u"pt") {
    p.modes = fromEnglish ? QList{kEngSpa, mode("es-pt_BR", "apertium-es-pt")} : QList{mode("pt-es", "apertium-es-pt"), kSpaEng};
  } else if (other == u"es") {
    p.modes = {fromEnglish ? kEngSpa : kSpaEng};
  } else if (other == u"de") {
    // FreeDict and Ding, both large both ways.
    const QList<PairComponent> engDeu{freedict("eng", "deu"), dict("english-german", "dict-de-en", DictdStyle::ding)};
    const QList<PairComponent> deuEng{freedict("deu", "eng"), dict("german-english", "dict-de-en", DictdStyle::ding)};
    p.forward = fromEnglish ? engDeu : deuEng;
    // Goes to opposite, not reverse, so no German dictionary is inverted when the pair loads.
    p.opposite = fromEnglish ? deuEng : engDeu;
  } else if (other == u"ru") {
    const QList<PairComponent> engRus{dict("mueller7", "mueller7-dict", DictdStyle::mueller), freedict("eng", "rus")};
    // No Russian → English dictionary exists: read the English → Russian ones backwards.
    if (fromEnglish) {
      p.forward = engRus;
    } else {
      p.reverse = engRus;
    }
  } else if (other == u"zh") {
    p.cedict = true;
  } else if (other == u"ja") {
    // words only
  } else {
    return std::nullopt;  // Korean and everything else: nothing in Debian
  }
  return p;
}

QString languageName(const QString& code) {
  static const QHash<QString, QString> names{
      {"en", "English"}, {"fr", "French"},   {"de", "German"},     {"it", "Italian"}, {"ja", "Japanese"},
      {"ko", "Korean"},  {"pt", "Portuguese"}, {"ru", "Russian"}, {"es", "Spanish"}, {"zh", "Chinese"}};
  // A code without an entry is returned as it is, so messages built from it still name something.
  return names.value(code, code.isEmpty() ? QStringLiteral("an unknown language") : code);
}

QString cedictFile(const TranslationDataPaths& paths) {
  const QStringList candidates = paths.cedictFiles.isEmpty() ? Cedict::searchPaths() : paths.cedictFiles;
  for (const QString& f : candidates) {
    // The order of the list decides; an absent or unreadable file is passed over for the next, and
    // an empty string means none was found.
    if (QFileInfo(f).isReadable()) return f;
  }
  return {};
}

bool componentPresent(const PairComponent& c, const TranslationDataPaths& paths) {
  switch (c.kind) {
    case PairComponent::Kind::dictionary:
      // The index and the compressed text are both needed; one alone counts as missing.
      return QFileInfo::exists(paths.dictdFolder + u'/' + c.name + QStringLiteral(".index")) &&
             QFileInfo::exists(paths.dictdFolder + u'/' + c.name + QStringLiteral(".dict.dz"));
    case PairComponent::Kind::apertiumMode:
      return QFileInfo::exists(paths.apertiumModesFolder + u'/' + c.name + QStringLiteral(".mode"));
    case PairComponent::Kind::apertiumProgram:
      return !QStandardPaths::findExecutable(c.name).isEmpty();
    case PairComponent::Kind::cedict:
      return !cedictFile(paths).isEmpty();
  }
  // The switch has no default case, so a compiler can warn when a new Kind is not handled.
  return false;
}

// Keeps the order of components and may hold the same package more than once; an empty list means
// everything is in place.
QList<PairComponent> missingComponents(const LanguagePair& pair, const TranslationDataPaths& paths) {
  QList<PairComponent> out;
  for (const PairComponent& c : pair.components()) {
    if (!componentPresent(c, paths)) out.append(c);
  }
  return out;
}

}  // namespace gm
