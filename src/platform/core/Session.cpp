/*
 * Reads two environment variables; an empty WAYLAND_DISPLAY counts as not set.
 */
#include "platform/core/Session.h"

#include <QByteArray>
#include <QtGlobal>

namespace gm {

bool isWaylandSession() {
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE").toLower() == "wayland";
}

}  // namespace gm
