#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// The check of the process at the other end of an IPC connection, made before the first byte is
// read. This platform has no code signatures, so the check rests on the peer credentials that the
// kernel records for a Unix-domain socket (the peer cannot forge them) and fails closed:
//   - the service admits a client whose uid is its own effective uid or root's;
//   - a client trusts a server whose uid is root's or its own effective uid, and only when the
//     socket file at the path it connected to is a socket owned by that same uid, so a socket
//     planted by a third user is refused even when something answers on it.
// Credentials that cannot be read fail the check.
namespace quillmar::ipc {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The kernel's record of the process at the other end of the connected socket `fd`.
std::optional<PeerCredentials> peer_credentials(int fd);

// The policies, as pure functions of what was read.
bool client_admitted(const std::optional<PeerCredentials>& client, uid_t service_euid);
bool server_trusted(const std::optional<PeerCredentials>& server, uid_t own_euid,
                    const std::optional<uid_t>& socket_file_owner);

// The owner of the socket file at `path`, read without following a link; none when the path is
// not a socket (a link to one included).
std::optional<uid_t> socket_file_owner(const std::string& path);

// The checks on a live socket. A failure is logged at debug level with the peer's pid and uid.
bool ipc_check_client(int fd);
bool ipc_check_server(int fd, const std::string& socket_path);

}  // namespace quillmar::ipc
