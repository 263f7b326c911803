// The peer control of the core linked into the test program.

#include "tests/ui/support/bridge_harness.h"
#include "tests/ui/support/peer_control.h"

namespace quillmar::testing {

PeerControl::PeerControl() : PeerControl(inProcessCore()) {}

}  // namespace quillmar::testing
