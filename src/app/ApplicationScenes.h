#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace gm {

// The windows the application declares, each opened on demand by its identifier.
// A window exists only while it is open: opening it again builds its content anew.
class ApplicationScenes : public QObject {
  Q_OBJECT
 public:
  enum class SizeRule {
    ContentSize,  // the window takes its content's size and cannot be resized
    Automatic,    // a default size, resizable
  };
  struct Scene {
    QString title;
    QString identifier;
    SizeRule sizeRule;
    std::optional<QSize> defaultSize;
  };
  using ContentFactory = std::function<QWidget*()>;

  // The declared windows, in declaration order (the tray item is declared first
  // and built by the application delegate).
  static const QList<Scene>& windowScenes();
  static std::optional<Scene> scene(const QString& identifier);

  static ApplicationScenes& shared();
  explicit ApplicationScenes(QObject* parent = nullptr);

  // What a scene window shows; the permission windows' contents are built in.
  void setContentFactory(const QString& identifier, ContentFactory factory);
  // Opens the scene's window, or brings the open one to the front. False for an
  // unknown identifier or a scene without content.
  bool openWindow(const QString& identifier);
  // The open window of a scene, if any.
  QWidget* window(const QString& identifier) const;

 private:
  void appearanceMayHaveChanged();

  QHash<QString, ContentFactory> factories_;
  QHash<QString, QPointer<QWidget>> windows_;
  QString appliedAppearance_;
};

}  // namespace gm
