#pragma once

#include <optional>

#include "host/core/state/fixtures/platform_facts.h"

namespace quillmar::core {

// The facts the host program registered (quillmar_core_set_host_facts); none when no host did
// or its text does not parse.
std::optional<state::HostFacts> registeredHostFacts();

}  // namespace quillmar::core
