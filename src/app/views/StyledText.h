#pragma once

#include <QFont>
#include <QWidget>
#include <optional>

#include "app/views/LookAndFeel.h"

namespace gm {

// A text in one font and colour that wraps to its width and, with a line
// limit, ends its last allowed line with an ellipsis. Its natural width is the
// text on one line; its height follows the width it is given.
class StyledText : public QWidget {
  Q_OBJECT
 public:
  StyledText(const QString& text, const QFont& font, look::Color color, int maxLines = 0, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  int maxLines() const { return maxLines_; }
  // Lines the text takes at a width (after the limit).
  int lineCount(double width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Line {
    QString text;
    double y = 0;
  };
  // Lines at a width, the last one already cut with an ellipsis when the limit bites.
  QList<Line> layoutLines(double width, double* height) const;

  QString text_;
  QFont font_;
  look::Color color_;
  int maxLines_;
  // Layout answers are asked for many times per pass: keep the last ones.
  mutable std::optional<QSize> sizeHint_;
  mutable int hfwWidth_ = -1;
  mutable int hfwHeight_ = 0;
  // The lines last painted, at that width: a repaint lays nothing out again.
  mutable int paintedWidth_ = -1;
  mutable QList<Line> paintedLines_;
};

}  // namespace gm
