#pragma once

#include "host/api/host_services.h"

namespace quillmar::host {

// Gives the loaded core the facts of this machine that the window services know (the screens
// and the double-click interval), answered from `windows` on every ask. `windows` must outlive
// the core's use of it: the host withdraws the facts (offerHostFacts(nullptr)) before it goes.
void offerHostFacts(const host_api::WindowService* windows);

}  // namespace quillmar::host
