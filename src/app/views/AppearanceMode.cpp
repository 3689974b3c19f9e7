#include "app/views/AppearanceMode.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "platform/core/UserDefaults.h"

namespace gm {
namespace {

// The desktop's own look, remembered the first time a look is forced.
struct DesktopLook {
  bool captured = false;
  QString styleName;
};

DesktopLook& desktopLook() {
  static DesktopLook look;
  return look;
}

QPalette darkPalette() {
  QPalette p;
  const QColor window(45, 45, 45), base(30, 30, 30), text(230, 230, 230), disabled(127, 127, 127);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, QColor(70, 70, 70));
  p.setColor(QPalette::Midlight, QColor(58, 58, 58));
  p.setColor(QPalette::Mid, QColor(40, 40, 40));
  p.setColor(QPalette::Dark, QColor(20, 20, 20));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Link, QColor(90, 160, 255));
  p.setColor(QPalette::LinkVisited, QColor(170, 130, 255));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
  return p;
}

QPalette lightPalette() {
  QPalette p;
  const QColor window(239, 239, 239), base(Qt::white), text(Qt::black), disabled(120, 120, 120);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(227, 227, 227));
  p.setColor(QPalette::Mid, QColor(160, 160, 160));
  p.setColor(QPalette::Dark, QColor(160, 160, 160));
  p.setColor(QPalette::Shadow, QColor(105, 105, 105));
  p.setColor(QPalette::Link, QColor(0, 0, 255));
  p.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  return p;
}

void setStyleNamed(const QString& name) {
  if (qApp->style() && qApp->style()->name().compare(name, Qt::CaseInsensitive) == 0) return;
  if (QStyle* style = QStyleFactory::create(name)) QApplication::setStyle(style);
}

}  // namespace

QList<AppearanceMode> AppearanceMode::allCases() { return {system, light, dark}; }

QString AppearanceMode::rawValue() const {
  switch (value_) {
    case light:
      return QStringLiteral("light");
    case dark:
      return QStringLiteral("dark");
    case system:
      break;
  }
  return QStringLiteral("system");
}

std::optional<AppearanceMode> AppearanceMode::fromRawValue(const QString& raw) {
  for (AppearanceMode m : allCases()) {
    if (m.rawValue() == raw) return m;
  }
  return std::nullopt;
}

QString AppearanceMode::label() const {
  switch (value_) {
    case light:
      return QStringLiteral("Light");
    case dark:
      return QStringLiteral("Dark");
    case system:
      break;
  }
  return QStringLiteral("System");
}

std::optional<AppearanceMode::ColorScheme> AppearanceMode::preferredColorScheme() const {
  switch (value_) {
    case light:
      return ColorScheme::light;
    case dark:
      return ColorScheme::dark;
    case system:
      break;
  }
  return std::nullopt;
}

AppearanceMode AppearanceMode::stored() {
  const QString raw = UserDefaults::standard().stringForKey(kDefaultsKey).value_or(QStringLiteral("system"));
  return fromRawValue(raw).value_or(system);
}

void AppearanceMode::applyStored() { apply(stored()); }

void AppearanceMode::apply(AppearanceMode mode) {
  if (!qApp) return;
  DesktopLook& look = desktopLook();
  if (!look.captured) {
    look.captured = true;
    look.styleName = qApp->style() ? qApp->style()->name() : QString();
  }
  switch (mode.value()) {
    case system:
      // Back to the desktop's own: its style, and the platform theme's palette
      // (an application palette that sets no role is dropped).
      if (!look.styleName.isEmpty()) setStyleNamed(look.styleName);
      QApplication::setPalette(QPalette());
      break;
    case light:
    case dark:
      // Fusion draws every control from the palette; desktop styles may not.
      setStyleNamed(QStringLiteral("Fusion"));
      QApplication::setPalette(mode.value() == dark ? darkPalette() : lightPalette());
      break;
  }
  // Widgets already on screen keep the palette they resolved before; each is
  // told to resolve it again, so every open window changes at once (those whose
  // colours change get a PaletteChange, which the custom-drawn views follow).
  QEvent change(QEvent::ApplicationPaletteChange);
  for (QWidget* w : QApplication::allWidgets()) QCoreApplication::sendEvent(w, &change);
}

}  // namespace gm
