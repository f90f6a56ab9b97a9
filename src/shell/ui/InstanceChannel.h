// The hand-over of a file from a second start to the running instance, through a
// local socket that only the same user can reach.
//
// The running instance listens under a name; a second start with a file name sends
// the file's absolute path (one UTF-8 line) and ends when the instance answered "OK".
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class CInstanceChannel : public QObject {
  Q_OBJECT
 public:
  explicit CInstanceChannel(const QString& name, QObject* parent = nullptr);
  ~CInstanceChannel() override;

  // Starts listening; false when another live instance already serves the name. A
  // socket left behind by an instance that ended is taken over.
  bool Listen();
  bool IsListening() const;

  // Hands strPath to the instance serving name; true when it took it. Blocks for at
  // most nTimeoutMs (it must not run on the thread of the instance it talks to).
  static bool SendFile(const QString& name, const QString& strPath, int nTimeoutMs = 3000);

 signals:
  void fileReceived(const QString& path);

 private:
  void OnNewConnection();
  QString m_strName;
  QLocalServer* m_pServer = nullptr;
};
