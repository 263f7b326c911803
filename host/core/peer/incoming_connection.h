#pragma once

// What a client that connects to this machine from outside and this machine tell each other: the
// client dials, logs in and sends its requests; what accepts it here (the connection manager's
// side) answers with events. New kinds of requests and events join the variants here.

#include <memory>
#include <string>
#include <variant>

#include "host/core/peer/connection.h"

namespace quillmar::core::peer {

namespace incoming {
// Who connects in, as the client tells it.
struct Hello {
    std::string clientId;
    std::string name;  // the client's user name
    std::string platform;
};
// The client logs in to this machine with the connection password.
struct Login {
    std::string password;
};
// The answer to a login: empty when it is accepted, else the reason.
struct LoginAnswer {
    std::string error;
};
}  // namespace incoming

using IncomingRequest = std::variant<incoming::Login>;
using IncomingEvent = std::variant<incoming::LoginAnswer>;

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
