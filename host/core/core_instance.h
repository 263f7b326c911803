#pragma once

#include <memory>

#include "host/core/generated/core_api.h"

namespace quillmar::core {

// The core object every exported function calls. Created on first use by makeCore(), the one
// place that decides which implementation the core runs.
CoreApi& currentCore();

// Replaces the core object (tests install their own implementation of CoreApi). Calls made while
// it is replaced must not be in flight.
void installCore(std::unique_ptr<CoreApi> core);

// The implementation of the core: the stand-in core of this host.
std::unique_ptr<CoreApi> makeCore();

}  // namespace quillmar::core
