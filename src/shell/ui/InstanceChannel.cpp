#include "shell/ui/InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include "shell/params/InstanceMessage.h"

namespace {
// A path longer than this is no path: the connection is dropped.
constexpr qint64 kMaxLine = static_cast<qint64>(params::kInstanceMessageMaxLine);
}  // namespace

CInstanceChannel::CInstanceChannel(const QString& name, QObject* parent)
    : QObject(parent), m_strName(name) {}

CInstanceChannel::~CInstanceChannel() {
  if (m_pServer) m_pServer->close();
}

bool CInstanceChannel::IsListening() const { return m_pServer && m_pServer->isListening(); }

bool CInstanceChannel::Listen() {
  if (IsListening()) return true;
  if (!m_pServer) {
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
  }
  if (m_pServer->listen(m_strName)) return true;
  if (m_pServer->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Somebody answers under the name: another instance runs.
  QLocalSocket probe;
  probe.connectToServer(m_strName);
  if (probe.waitForConnected(500)) {
    probe.abort();
    return false;
  }
  // A socket file left behind by an instance that ended.
  QLocalServer::removeServer(m_strName);
  return m_pServer->listen(m_strName);
}

void CInstanceChannel::OnNewConnection() {
  while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto handle = [this, socket] {
      if (socket->property("nimbrelDone").toBool()) return;
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
        return;
      }
      socket->setProperty("nimbrelDone", true);
      // Anybody who can reach the socket can send: a line that is no absolute path is
      // refused (the sender then opens its file itself).
      const QByteArray line = socket->readLine(kMaxLine + 1);
      const auto path = params::PathFromInstanceMessage(std::string_view(line.constData(), line.size()));
      socket->write(path ? "OK\n" : "NO\n");
      socket->flush();
      socket->disconnectFromServer();
      if (path) emit fileReceived(QString::fromStdString(*path));
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    if (socket->bytesAvailable() > 0) handle();
  }
}

bool CInstanceChannel::SendFile(const QString& name, const QString& strPath, int nTimeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(nTimeoutMs)) return false;
  socket.write(strPath.toUtf8() + '\n');
  if (!socket.waitForBytesWritten(nTimeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(nTimeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "OK";
}
