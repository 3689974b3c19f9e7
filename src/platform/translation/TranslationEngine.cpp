/*
 * Holds the small shared pieces of translation: splitting a language identifier into its parts,
 * carrying an error's description, and turning errors and availability into text.
 */
#include "platform/translation/TranslationEngine.h"

namespace gm {

LocaleLanguage::LocaleLanguage(const QString& identifier) : identifier_(identifier) {
  // BCP 47 ("zh-Hans-CN") or POSIX style ("pt_BR"): language, then an optional script.
  const QStringList parts = QString(identifier).replace(u'_', u'-').split(u'-', Qt::SkipEmptyParts);
  if (!parts.isEmpty()) {
    const QString& first = parts.first();
    // Two or three ASCII letters make a language code; with anything else languageCode_ stays
    // empty, though a script may still be found.
    bool letters = first.size() >= 2 && first.size() <= 3;
    for (QChar c : first) letters = letters && c.isLetter() && c.unicode() < 128;
    if (letters) languageCode_ = first.toLower();
  }
  for (int i = 1; i < parts.size(); ++i) {
    // Four characters starting with a letter are a script, so "zh-HANS-CN" gives "Hans", while
    // "1996" or "CN" is passed over.
    if (parts[i].size() == 4 && parts[i][0].isLetter()) {
      script_ = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
      break;
    }
  }
}

TranslationError::TranslationError(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

QString errorDescription(const std::exception& error) {
  if (const auto* t = dynamic_cast<const TranslationError*>(&error)) return t->description();
  return QString::fromUtf8(error.what());
}

QString describe(LanguageAvailabilityStatus status) {
  switch (status) {
    case LanguageAvailabilityStatus::installed: return QStringLiteral("installed");
    case LanguageAvailabilityStatus::supported: return QStringLiteral("supported");
    case LanguageAvailabilityStatus::unsupported: return QStringLiteral("unsupported");
  }
  return QStringLiteral("unsupported");
}

}  // namespace gm
