/*
 * Decides at start-up whether this process is the one that keeps running. claim() first tries the
 * socket as a client, and only when nobody answers does it remove the file and listen there
 * itself; from then on a connection that sends the activate line raises a signal. Both roles
 * compute the same path, which is how they meet.
 */
#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/un.h>
#include <unistd.h>

namespace gm {

namespace {
constexpr char kActivate[] = "activate\n";
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  // The user id keeps users apart where the runtime folder is shared (/tmp).
  return dir + QStringLiteral("/%1-%2.socket").arg(name_).arg(getuid());
}

bool SingleInstance::claim() {
  const QString path = socketPath();
  {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
      probe.write(kActivate);
      // Pushes the bytes out here, since write() only buffers them and no event loop need be
      // running yet.
      probe.waitForBytesWritten(500);
      probe.disconnectFromServer();
      error_ = QStringLiteral("Glossmere is already running in this session; its menu is shown at the pointer.");
      answered_ = true;
      return false;
    }
  }
  // Nobody answered: whatever socket file is there is left over from a crash.
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  // Has to be set before listen() to take effect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // sun_path also holds the closing NUL, so a path whose encoded bytes just fill it is already too
  // long.
  if (!server_->listen(path)) {
    // Qt's text for an over-long name is only "Name error".
    const QString reason = QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))
                               ? QStringLiteral("the path is too long for a socket")
                               : server_->errorString();
    error_ = QStringLiteral("Could not create the single-instance socket %1: %2").arg(path, reason);
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    // One signal can stand for several queued connections.
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        const QByteArray line = peer->readAll();
        if (line.startsWith("activate")) emit activationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
  return true;
}

}  // namespace gm
