#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace gm {

// Whether the application follows the desktop's light or dark look or forces
// one, stored as its raw value under "appearanceMode".
class AppearanceMode {
 public:
  enum Value { system, light, dark };
  enum class ColorScheme { light, dark };

  static inline const QString kDefaultsKey = QStringLiteral("appearanceMode");

  constexpr AppearanceMode(Value v) : value_(v) {}  // NOLINT: used like the enumeration
  Value value() const { return value_; }

  // system, light, dark.
  static QList<AppearanceMode> allCases();
  QString rawValue() const;
  // Exact match of a raw value; anything else (also "Dark") gives none.
  static std::optional<AppearanceMode> fromRawValue(const QString& raw);
  // The settings picker's label: "System", "Light", "Dark".
  QString label() const;
  // What window content should prefer; none follows the desktop.
  std::optional<ColorScheme> preferredColorScheme() const;

  // The stored mode; absent, not a string or no raw value: system.
  static AppearanceMode stored();
  // Applies the stored mode to the whole application: light or dark forces a
  // palette and a style that draws with it; system gives the desktop's own
  // look back. Main thread.
  static void applyStored();
  static void apply(AppearanceMode mode);

  bool operator==(const AppearanceMode&) const = default;

 private:
  Value value_;
};

}  // namespace gm
