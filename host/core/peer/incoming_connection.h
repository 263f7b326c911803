#pragma once

// What a client that connects to this machine from outside and this machine tell each other: the
// client dials, logs in and sends its requests; what accepts it here (the connection manager's
// side) answers with events. New kinds of requests and events join the variants here.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "host/core/peer/byte_stream.h"
#include "host/core/peer/connection.h"

namespace quillmar::core::peer {

namespace incoming {
// Who connects in, as the client tells it.
struct Hello {
    std::string clientId;
    std::string name;  // the client's user name
    std::string platform;
};
// What the client comes for.
enum class Kind { Remote, FileTransfer, Camera, PortForward };
// The client logs in to this machine with the connection password. `authorized`: the login
// needs no approval here (its password was right); otherwise it waits for this machine's user.
struct Login {
    std::string password;
    Kind kind = Kind::Remote;
    std::string name;                         // the user name it shows; empty: the one of its hello
    std::string portForward;                  // "host:port" of a port-forward client
    std::map<std::string, bool> permissions;  // the permissions it wishes for
    bool fromSwitch = false;                  // it comes from switching sides
    bool authorized = false;
};
// A chat message of the client's user.
struct Chat {
    std::string text;
};
// The client asks for a voice call (`end`: it hangs up the call it has or asked for).
struct VoiceCall {
    bool end = false;
};
// The client's user clicks, or moves the mouse, on this machine.
struct Click {};
struct Move {};
// A file-transfer client's work on this machine's files, each answered by FileDone of its job.
// Paths are below the directory this machine offers, "/" between the parts. SendFile's bytes
// follow on `stream` (the client writes, this machine reads), `size` of them in all.
struct SendFile {
    int32_t job = 0;
    std::string path;
    uint64_t size = 0;
    bool overwrite = true;  // an existing file is replaced, else kept (the job is skipped)
    std::shared_ptr<ByteStream> stream;
};
struct RemovePath {
    int32_t job = 0;
    std::string path;
};
struct CreateDir {
    int32_t job = 0;
    std::string path;
};
struct Rename {
    int32_t job = 0;
    std::string path;
    std::string newName;
};
// The client asks this machine to elevate (`offer`); `can` stands for whether this machine could.
struct AskElevation {
    bool can = false;
    bool offer = true;
};
// The client is about to end its connection: with `close` it is gone for good, without it this
// machine keeps it as disconnected. A connection closed without it counts as not closed.
struct Leave {
    bool close = true;
};

// The answer to a login: empty when it is accepted, else the reason.
struct LoginAnswer {
    std::string error;
};
// This machine's user switched a permission of the client.
struct Permission {
    std::string name;
    bool enabled = false;
};
struct ChatText {
    std::string text;
};
// The answer to the client's voice call, and its end on this side.
struct VoiceCallAnswer {
    bool accepted = false;
};
struct VoiceCallEnded {};
struct Elevated {};
// This machine's user gives the control back (a switched-sides session ends).
struct SwitchBack {};
// The result of a file action: empty when it was done, else the reason.
struct FileDone {
    int32_t job = 0;
    std::string error;
};
}  // namespace incoming

using IncomingRequest = std::variant<incoming::Login, incoming::Chat, incoming::VoiceCall, incoming::Click,
                                     incoming::Move, incoming::SendFile, incoming::RemovePath, incoming::CreateDir,
                                     incoming::Rename, incoming::AskElevation, incoming::Leave>;
using IncomingEvent =
    std::variant<incoming::LoginAnswer, incoming::Permission, incoming::ChatText, incoming::VoiceCallAnswer,
                 incoming::VoiceCallEnded, incoming::Elevated, incoming::SwitchBack, incoming::FileDone>;

struct IncomingProtocol {
    using Hello = incoming::Hello;
    using Up = IncomingRequest;
    using Down = IncomingEvent;
};

using IncomingConnection = Connection<IncomingProtocol>;

// What takes the clients that connect to this machine: the answering end of every incoming
// connection.
class IncomingAcceptor : public Endpoint<IncomingProtocol> {
  public:
    // A client connected; its requests follow on receive(). `conn` is the answering end's handle
    // (deliver, end). Called on the client's thread: hand it on, do not wait.
    virtual void accepted(std::shared_ptr<IncomingConnection> conn) = 0;
};

}  // namespace quillmar::core::peer
