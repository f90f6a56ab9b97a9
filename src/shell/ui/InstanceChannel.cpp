#include "shell/ui/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "shell/params/FileNames.h"
#include "shell/params/InstanceMessage.h"

namespace {
// A line longer than this (its line feed included) is no path: it is dropped.
constexpr qint64 kMaxLine = static_cast<qint64>(params::kInstanceMessageMaxLine);
// How long a connection may stay without a whole line.
constexpr int kIdleMs = 10000;

// The file of the socket a name stands for (QLocalServer puts a name that is no path in
// the temporary directory).
QString SocketPath(const QString& name) {
  if (name.startsWith(QLatin1Char('/'))) return name;
  return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}
}  // namespace

CInstanceChannel::CInstanceChannel(const QString& name, QObject* parent)
    : QObject(parent), m_strName(name) {}

CInstanceChannel::~CInstanceChannel() {
  // Only the lock's holder ever listens: the socket that closing removes is its own.
  if (m_pServer) m_pServer->close();
  ReleaseLock();
}

bool CInstanceChannel::IsListening() const { return m_pServer && m_pServer->isListening(); }

bool CInstanceChannel::TakeLock() {
  if (m_nLockFd >= 0) return true;
  const QByteArray path = QFile::encodeName(SocketPath(m_strName) + QStringLiteral(".lock"));
  // The holder removes the file as it ends: a lock that was taken on a file the name no
  // longer stands for is let go, and the name's new file is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      m_nLockFd = fd;
      m_strLockPath = path;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void CInstanceChannel::ReleaseLock() {
  if (m_nLockFd < 0) return;
  ::unlink(m_strLockPath.constData());
  ::close(m_nLockFd);
  m_nLockFd = -1;
}

bool CInstanceChannel::Listen() {
  if (IsListening()) return true;
  // Another instance holds the name: its socket is left alone.
  if (!TakeLock()) return false;
  // Somebody answers under the name all the same (an instance that keeps no lock).
  if (QFile::exists(SocketPath(m_strName))) {
    QLocalSocket probe;
    probe.connectToServer(m_strName);
    if (probe.waitForConnected(500)) {
      probe.abort();
      ReleaseLock();
      return false;
    }
    // A socket file left behind by an instance that ended.
    QLocalServer::removeServer(m_strName);
  }
  if (!m_pServer) {
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
  }
  if (m_pServer->listen(m_strName)) return true;
  ReleaseLock();
  return false;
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
