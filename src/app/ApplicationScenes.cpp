/*
 * Opens the application's windows on demand from two tables: the fixed list of scenes gives title
 * and size, and a map of factories gives the content. Opening needs an entry in both; the window
 * built is then remembered by a guarded pointer, so a second request raises it instead of building
 * another. The same object listens to the stored settings and reapplies the application-wide look
 * when the appearance mode differs from the one last applied.
 */
#include "app/ApplicationScenes.h"

#include <QApplication>
#include <QBoxLayout>
#include <QWidget>

#include "app/views/AppearanceMode.h"
#include "app/views/WindowScenes.h"
#include "lookup/AccessibilityPermissionManager.h"
#include "lookup/ScreenRecordingPermissionManager.h"
#include "platform/core/UserDefaults.h"
#include "setup/OnboardingGuideView.h"
#include "setup/PermissionViews.h"
#include "setup/SettingsView.h"

namespace gm {

const QList<ApplicationScenes::Scene>& ApplicationScenes::windowScenes() {
  static const QList<Scene> scenes{
      {QStringLiteral("Setup Guide"), QStringLiteral("setup-guide"), SizeRule::ContentSize, std::nullopt},
      {QStringLiteral("Settings"), QStringLiteral("settings"), SizeRule::Automatic, QSize(480, 520)},
      {QStringLiteral("Accessibility Permission"), QStringLiteral("accessibility-permission"), SizeRule::ContentSize,
       std::nullopt},
      {QStringLiteral("Screen Recording Permission"), QStringLiteral("screen-recording-permission"),
       SizeRule::ContentSize, std::nullopt},
  };
  return scenes;
}

std::optional<ApplicationScenes::Scene> ApplicationScenes::scene(const QString& identifier) {
  for (const Scene& s : windowScenes()) {
    if (s.identifier == identifier) return s;
  }
  return std::nullopt;
}

// Never deleted, so no destructor runs during static teardown, when the application object is
// already gone.
ApplicationScenes& ApplicationScenes::shared() {
  static auto* scenes = new ApplicationScenes;
  return *scenes;
}

ApplicationScenes::ApplicationScenes(QObject* parent) : QObject(parent) {
  // The shared managers are created (and start polling) only when a window needs them.
  factories_.insert(QStringLiteral("setup-guide"), [] { return new OnboardingGuideView; });
  factories_.insert(QStringLiteral("settings"), [] { return new SettingsView; });
  factories_.insert(QStringLiteral("accessibility-permission"),
                    [] { return new AccessibilityPermissionView(AccessibilityPermissionManager::shared()); });
  factories_.insert(QStringLiteral("screen-recording-permission"),
                    [] { return new ScreenRecordingPermissionView(ScreenRecordingPermissionManager::shared()); });
  // Recorded without applying it: start-up applies the stored mode itself just before it creates
  // this object.
  appliedAppearance_ = AppearanceMode::stored().rawValue();
  connect(&UserDefaults::standard(), &UserDefaults::changed, this, &ApplicationScenes::appearanceMayHaveChanged);
}

// Replaces an earlier factory for the same identifier; a window already open keeps its content.
void ApplicationScenes::setContentFactory(const QString& identifier, ContentFactory factory) {
  factories_.insert(identifier, std::move(factory));
}

QWidget* ApplicationScenes::window(const QString& identifier) const { return windows_.value(identifier).data(); }

bool ApplicationScenes::openWindow(const QString& identifier) {
  const auto declared = scene(identifier);
  const ContentFactory factory = factories_.value(identifier);
  if (!declared || !factory) return false;
  // A closed window leaves its entry behind with a null pointer, which fails this test, so a new
  // window is built.
  if (QWidget* open = windows_.value(identifier)) {
    bringWindowToFront(open);
    return true;
  }
  QWidget* content = factory();
  if (!content) return false;
  auto* window = new QWidget(nullptr, Qt::Window);
  // Closing has to delete the window: that clears the guarded pointer. A window merely hidden
  // would be found again with its old content.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(identifier);
  window->setWindowTitle(declared->title);
  window->setAccessibleName(declared->title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  if (declared->sizeRule == SizeRule::ContentSize) {
    // The layout holds the window at its size hint, so it also follows content that grows or
    // shrinks.
    layout->setSizeConstraint(QLayout::SetFixedSize);
  } else if (declared->defaultSize) {
    window->resize(*declared->defaultSize);
  }
  windows_.insert(identifier, window);
  bringWindowToFront(window);
  return true;
}

void ApplicationScenes::appearanceMayHaveChanged() {
  // The windows take their colour scheme from the stored appearance: light and
  // dark force it, anything else follows the desktop. The application-wide look
  // carries it to every open window, so apply it again only when it changed.
  const QString raw = UserDefaults::standard().stringForKey(AppearanceMode::kDefaultsKey).value_or(QString());
  // An unset or unknown value counts as system, so going from unset to "system" applies nothing.
  const QString mode = AppearanceMode::fromRawValue(raw).value_or(AppearanceMode::system).rawValue();
  if (mode == appliedAppearance_) return;
  appliedAppearance_ = mode;
  AppearanceMode::apply(AppearanceMode::stored());
}

}  // namespace gm
