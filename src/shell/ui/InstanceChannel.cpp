#include "shell/ui/InstanceChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <optional>
#include <string>

#include "shell/params/FileNames.h"
#include "shell/params/InstanceMessage.h"

namespace {
// A line longer than this (its line feed included) is no path: it is dropped.
constexpr qint64 kMaxLine = static_cast<qint64>(params::kInstanceMessageMaxLine);
// How long a connection may stay without a whole line.
constexpr int kIdleMs = 10000;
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
    // No more than one line is ever kept; a sender that never ends its line is let go.
    socket->setReadBufferSize(kMaxLine);
    QTimer::singleShot(kIdleMs, socket, [socket] { socket->abort(); });
    auto handle = [this, socket] {
      if (socket->property("nimbrelDone").toBool()) return;
      const QByteArray head = socket->peek(kMaxLine);
      const qsizetype end = head.indexOf('\n');
      // A line longer than the limit is no path: it is dropped unread.
      if (end < 0 && socket->bytesAvailable() < kMaxLine) return;
      socket->setProperty("nimbrelDone", true);
      // Anybody who can reach the socket can send: a line that is no absolute path, or
      // names what is not a readable regular file (a FIFO would block the open, a
      // device would never end), is refused; the sender then opens its file itself.
      std::optional<std::string> path;
      if (end >= 0) {
        const QByteArray line = socket->read(end + 1);
        path = params::PathFromInstanceMessage(std::string_view(line.constData(), size_t(line.size())));
        if (path && !params::IsReadableRegularFile(*path)) path.reset();
      }
      socket->write(path ? "OK\n" : "NO\n");
      socket->flush();
      socket->disconnectFromServer();
      if (path) emit fileReceived(QByteArray::fromStdString(*path));
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    if (socket->bytesAvailable() > 0) handle();
  }
}

bool CInstanceChannel::SendFile(const QString& name, const std::string& strPath, int nTimeoutMs) {
  const std::optional<std::string> line = params::InstanceMessageFromPath(strPath);
  if (!line) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(nTimeoutMs)) return false;
  socket.write(line->data(), qint64(line->size()));
  if (!socket.waitForBytesWritten(nTimeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(nTimeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "OK";
}
