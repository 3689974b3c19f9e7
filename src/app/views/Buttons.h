#pragma once

#include <QFont>
#include <QPushButton>
#include <optional>

#include "app/views/LookAndFeel.h"

namespace gm {

// The filled accent-coloured button of a window's main action ("bordered prominent").
class ProminentButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ProminentButton(const QString& text, QWidget* parent = nullptr);
  // Fills with this colour instead of the accent.
  void setTint(look::Color tint);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<look::Color> tint_;
};

// A button drawn as a link: accent-coloured text, no frame.
class LinkButton : public QPushButton {
  Q_OBJECT
 public:
  LinkButton(const QString& text, const QFont& font, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace gm
