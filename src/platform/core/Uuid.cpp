/*
 * Writes UUIDs as upper-case text and reads them back, checking length, hyphens and digits before
 * Qt parses the text.
 */
#include "platform/core/Uuid.h"

namespace gm {

QString uuidString(const QUuid& uuid) {
  return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QUuid newUuid() { return QUuid::createUuid(); }

std::optional<QUuid> parseUuid(const QString& text) {
  if (text.size() != 36) return std::nullopt;
  for (int i = 0; i < 36; ++i) {
    const QChar c = text.at(i);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return std::nullopt;
      continue;
    }
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return std::nullopt;
  }
  const QUuid uuid = QUuid::fromString(text);
  // QUuid::fromString answers a null UUID on failure, so null is accepted only when the text
  // spells it out.
  if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")) return std::nullopt;
  return uuid;
}

}  // namespace gm
