#pragma once

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"
#include "ui/common/links/uri_link.h"

namespace quillmar {
class UiInstance;
}

// The main window's handling of links and start commands, and the link stream of a window.
namespace quillmar::common {

// Takes a link or a command list (see links::linkAction): the empty list brings the main window
// to the front; a session is opened through the multi-window manager on the next turn of the
// event loop, after this call returned. True when either happens.
bool handleUriLink(UiInstance& instance, const links::LinkInput& input);

// Handles the link the application was opened with; false without one, when it names nothing,
// or when reading it failed.
QCoro::Task<bool> initUniLinks(UiInstance& instance);

// Follows the links that reach the application while it runs: with `handleByUi` each goes to
// handleUriLink, otherwise to the core (send_url_scheme), which hands it to the main window.
// Links are logged with their secrets masked. The subscription ends when dropped.
host_api::Subscription listenUniLinks(UiInstance& instance, bool handleByUi = true);

}  // namespace quillmar::common
