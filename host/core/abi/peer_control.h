#pragma once

// The test control of the simulated peers: one JSON command in, one JSON answer out (valid until
// the next call on the same thread). Only a core whose fixture declares "peers" carries commands
// out; any other answers {"error": ...}.

#ifdef __cplusplus
extern "C" {
#endif

typedef const char* (*QuillmarPeerControlFn)(const char* command);

#ifdef __cplusplus
}
#endif

#define QUILLMAR_SYMBOL_PEER_CONTROL "quillmar_core_peer_control"

#ifdef __cplusplus
#include <string>

namespace quillmar::core {

// What a core that can be controlled answers (QuillmarCore is one).
class PeerControlled {
  public:
    virtual ~PeerControlled() = default;
    virtual std::string peerControl(const std::string& command) = 0;
};

}  // namespace quillmar::core
#endif
