#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace gm {

// Installs Debian packages on request through PackageKit's session interface
// (org.freedesktop.PackageKit, Modify.InstallPackageNames), which asks the user to
// confirm. Throws TranslationError naming the packages when PackageKit is not on the
// session bus or the installation fails.
QCoro::Task<void> installPackagesWithPackageKit(QStringList packages);

}  // namespace gm
