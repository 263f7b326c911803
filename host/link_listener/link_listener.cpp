/*
 * Passes links between processes over a local socket and on to the listeners in this one. A second
 * start sends its link with handOver; the process that called serve reads one line per connection
 * and gives it to deliver. serve also uses handOver with an empty link to learn whether the path
 * is already answered.
 */
#include "host/link_listener/link_listener.h"

#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::host {

namespace {

constexpr const char* kTarget = "quillmar::host::links";

}  // namespace

LinkListenerImpl::LinkListenerImpl(const QStringList& arguments) : m_initialLink(linkIn(arguments)) {}

LinkListenerImpl::~LinkListenerImpl() = default;

QString LinkListenerImpl::linkIn(const QStringList& arguments) {
    for (const auto& argument : arguments)
        if (argument.contains(QLatin1String("://"))) return argument;
    return {};
}

// Only "--install" counts at any position; the other two must come first. An empty list gives an
// empty first argument and so counts as a main window start.
bool LinkListenerImpl::isMainWindowStart(const QStringList& arguments) {
    return !(arguments.value(0) == QLatin1String("--cm") || arguments.contains(QStringLiteral("--install")) ||
             arguments.value(0) == QLatin1String("multi_window"));
}

QString LinkListenerImpl::defaultSocketPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The directory must be an absolute path, exist, belong to this user and give group and others
    // no rights: mode 0700 passes, 0755 does not.
    if (!dir || *dir != '/' || ::stat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QFile::decodeName(dir) + QStringLiteral("/quillmar-links");
}

bool LinkListenerImpl::peerIsOwnUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return false;
    return credentials.uid == ::getuid();
}

// The list keeps only a weak pointer, so the returned subscription owns the listener, and dropping
// it ends the delivery.
host_api::Subscription LinkListenerImpl::listen(std::function<void(const QString& link)> onLink) {
    auto listener = std::make_shared<Listener>(Listener{std::move(onLink)});
    m_listeners.push_back(listener);
    return listener;
}

void LinkListenerImpl::deliver(const QString& link) {
    // Strong pointers are collected first, so a callback may add or drop listeners without
    // disturbing the loop. One dropped during the delivery still gets this link.
    std::vector<std::shared_ptr<Listener>> live;
    for (const auto& weak : m_listeners)
        if (auto l = weak.lock()) live.push_back(std::move(l));
    std::erase_if(m_listeners, [](const auto& weak) { return weak.expired(); });
    for (const auto& l : live) l->onLink(link);
}

bool LinkListenerImpl::serve(const QString& socketPath) {
    // Another process answers on the path: it takes the links. A socket nobody answers on is
    // left over from a process that ended and is replaced.
    if (socketPath.isEmpty() || handOver(socketPath, QString())) return false;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        // A socket file left behind makes the first listen fail, so it is removed and listen is
        // tried once more.
        QLocalServer::removeServer(socketPath);
        if (!server->listen(socketPath)) return false;
    }
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsOwnUser(static_cast<int>(socket->socketDescriptor()))) {
                VORN_WARN(kTarget, "a link from a process of another user was refused");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // The limit includes the line break: a link of 8191 bytes passes, one of 8192
                // makes 8193 bytes with its line break and is cut off.
                if (socket->bytesAvailable() > kMaxLinkBytes) {
                    socket->abort();
                    return;
                }
                // A partial line stays in the socket's buffer until a later readyRead completes
                // it.
                if (!socket->canReadLine()) return;
                QString link = QString::fromUtf8(socket->readLine(kMaxLinkBytes)).trimmed();
                socket->disconnectFromServer();
                if (!link.isEmpty()) deliver(link);
            });
        }
    });
    // Stored only once listening works, so a failed serve leaves m_server as it was.
    m_server = std::move(server);
    return true;
}

bool LinkListenerImpl::handOver(const QString& socketPath, const QString& link) {
    if (socketPath.isEmpty()) return false;
    QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The path needs room for a closing zero byte, which the zeroed address supplies; a longer
    // path is refused, not shortened.
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A server that another user runs on the path never gets the link.
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && peerIsOwnUser(fd);
    // The line break tells the server that the link is complete; an empty link is sent as that one
    // byte.
    QByteArray line = link.toUtf8() + '\n';
    const char* data = line.constData();
    size_t left = static_cast<size_t>(line.size());
    while (sent && left > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return, where SIGPIPE would end the process.
        ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n <= 0) {
            sent = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    // True means the kernel took every byte, not that the server has read the link.
    return sent;
}

}  // namespace quillmar::host
