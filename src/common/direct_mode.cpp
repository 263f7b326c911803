/*
 * A proxy settles the answer alone; the option is read only when there is none.
 */
#include "src/common/direct_mode.h"

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/socks.h"

namespace quillmar::common {

bool is_direct_mode() {
    if (vorn_common::config::get_socks()) return false;
    return vorn_common::config::get_option("allow-websocket") != "Y";
}

}  // namespace quillmar::common
