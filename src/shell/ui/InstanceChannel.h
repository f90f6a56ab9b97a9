// The hand-over of a file from a second start to the running instance, through a
// local socket that only the same user can reach.
//
// The running instance listens under a name; a second start with a file name sends
// the file's absolute path (one escaped line, shell/params/InstanceMessage.h) and ends
// when the instance answered "OK". The instance answers "OK" only for a readable
// regular file, and never opens anything before it has answered.
//
// One process serves a name: the one that holds the lock beside its socket (a file
// locked with flock, which the system lets go when the process ends, however it ends).
// A start that finds the lock taken does not listen, so it neither takes the channel
// of the running instance nor, as it ends, removes its socket; the holder removes the
// socket and the lock file as it ends.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;

class CInstanceChannel : public QObject {
  Q_OBJECT
 public:
  explicit CInstanceChannel(const QString& name, QObject* parent = nullptr);
  ~CInstanceChannel() override;

  // Starts listening; false when another live instance already serves the name (it
  // holds the lock, or answers under the name). A socket left behind by an instance
  // that ended is taken over.
  bool Listen();
  bool IsListening() const;

  // Hands strPath (an absolute name, the system's bytes) to the instance serving name;
  // true when it took it. Blocks for at most nTimeoutMs (it must not run on the thread
  // of the instance it talks to).
  static bool SendFile(const QString& name, const std::string& strPath, int nTimeoutMs = 3000);

 signals:
  // The name's bytes as they were sent.
  void fileReceived(const QByteArray& path);

 private:
  void OnNewConnection();
  bool TakeLock();
  void ReleaseLock();
  QString m_strName;
  QLocalServer* m_pServer = nullptr;
  int m_nLockFd = -1;          // the lock held while this process serves the name
  QByteArray m_strLockPath;
};
