#pragma once

#include <string>

namespace quillmar::core {

// What a core that the test control of the simulated peers can drive answers (QuillmarCore is
// one): one JSON command in, one JSON answer out, in the forms host/core/abi/peer_control.h
// lists.
class PeerControlled {
  public:
    virtual ~PeerControlled() = default;
    virtual std::string peerControl(const std::string& command) = 0;
};

}  // namespace quillmar::core
