#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace gm {

// Canonical 36-character form with upper-case hex digits, no braces.
QString uuidString(const QUuid& uuid);

// A fresh random (version 4) UUID.
QUuid newUuid();

// Accepts exactly five hyphen-joined groups of 8-4-4-4-12 hex digits; anything
// else (braces, missing hyphens, extra spaces) is not a UUID.
std::optional<QUuid> parseUuid(const QString& text);

}  // namespace gm
