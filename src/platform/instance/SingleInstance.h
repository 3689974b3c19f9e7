#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace gm {

// Makes sure only one Glossmere runs per user session: a second copy could not
// take the global hotkey and would race the first on the data files.
//
// The first instance listens on a local socket in the session's runtime folder;
// a later start connects to it, asks it to show its menu and gives up.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString name = QStringLiteral("glossmere"), QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the running instance. False when another one
  // answered (it has been told to show its menu) or the socket could not be made.
  bool claim();

  QString socketPath() const;
  QString errorString() const { return error_; }
  // After a failed claim: true when a running instance answered, false when
  // this one could not make its socket (and may run on without it).
  bool anotherInstanceAnswered() const { return answered_; }

 signals:
  // Another start of the program asked the running one to show itself.
  void activationRequested();

 private:
  QString name_;
  QString error_;
  bool answered_ = false;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace gm
