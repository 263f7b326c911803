// The exported entry of the peer test control.

#include <exception>
#include <string>

#include "host/core/abi/peer_control.h"
#include "host/core/core_instance.h"
#include "host/core/runtime/exported_symbols.h"
#include "host/core/runtime/peer_controlled.h"

using namespace quillmar::core;

extern "C" QUILLMAR_CORE_EXPORT const char* quillmar_core_peer_control(const char* command) {
    // One buffer per thread: the returned pointer stays good until this thread calls again,
    // whatever other threads do.
    thread_local std::string answer;
    try {
        // Casting a pointer gives null for a core without simulated peers, where casting a
        // reference would throw.
        auto* controlled = dynamic_cast<PeerControlled*>(&currentCore());
        answer = !command     ? std::string(R"({"error":"no command"})")
                 : controlled ? controlled->peerControl(command)
                              : std::string(R"({"error":"this core has no simulated peers"})");
    } catch (const std::exception&) {
        // No exception may cross the C boundary, so a failure becomes an answer.
        answer = std::string(R"({"error":"the test control failed"})");
    }
    return answer.c_str();
}
