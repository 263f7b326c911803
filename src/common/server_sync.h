#pragma once

namespace quillmar::common {

// Whether the settings are synchronised from a server. Nothing in the service sets it.
bool server_sync_flag();

}  // namespace quillmar::common
