#pragma once

namespace quillmar::common {

// True when connections go direct: no proxy settings are in force and the option "allow-websocket"
// is not exactly "Y".
bool is_direct_mode();

}  // namespace quillmar::common
