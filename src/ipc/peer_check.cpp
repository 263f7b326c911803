/*
 * Decides whether the process at the other end of a Unix-domain socket may be talked to. Each live
 * check reads the kernel's credentials, passes them with the process's own effective uid to a pure
 * policy function, and logs a refusal. The client-side check also needs the owner of the socket
 * file.
 */
#include "src/ipc/peer_check.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/vorn_common/src/log/log.h"
#include "src/ipc/log_target.h"

namespace quillmar::ipc {

std::optional<PeerCredentials> peer_credentials(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // A record of another length is treated like a failed call, so a partly filled structure is
    // not used.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool client_admitted(const std::optional<PeerCredentials>& client, uid_t service_euid) {
    // An absent record yields false before any uid is looked at.
    return client && (client->uid == service_euid || client->uid == 0);
}

bool server_trusted(const std::optional<PeerCredentials>& server, uid_t own_euid,
                    const std::optional<uid_t>& socket_file_owner) {
    if (!server || !socket_file_owner) return false;
    if (server->uid != 0 && server->uid != own_euid) return false;
    // Both uids must agree even when each would be acceptable alone: with own uid 1000, a server
    // running as root behind a socket file owned by 1000 is refused.
    return *socket_file_owner == server->uid;
}

std::optional<uid_t> socket_file_owner(const std::string& path) {
    struct stat st {};
    // lstat reports on a link itself, whose mode is not a socket, so a link gives none and the
    // server check then fails.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return st.st_uid;
}

namespace {

void log_refusal(const char* side, const std::optional<PeerCredentials>& peer) {
    if (peer)
        VORN_DEBUG(kLogTarget, "ipc peer check failed for the {}: pid {}, uid {}", side, peer->pid, peer->uid);
    else
        VORN_DEBUG(kLogTarget, "ipc peer check failed for the {}: no peer credentials", side);
}

}  // namespace

bool ipc_check_client(int fd) {
    const auto peer = peer_credentials(fd);
    if (client_admitted(peer, ::geteuid())) return true;
    log_refusal("client", peer);
    return false;
}

bool ipc_check_server(int fd, const std::string& socket_path) {
    const auto peer = peer_credentials(fd);
    // The file owner is looked up by path, so the caller must pass the same path it connected to.
    if (server_trusted(peer, ::geteuid(), socket_file_owner(socket_path))) return true;
    log_refusal("server", peer);
    return false;
}

}  // namespace quillmar::ipc
