// The registration of the host program's facts (screens, double-click interval).

#include <atomic>

#include "host/core/abi/host_facts.h"
#include "host/core/runtime/exported_symbols.h"
#include "host/core/runtime/host_facts_source.h"

namespace {

std::atomic<QuillmarHostFactsFn> g_hostFacts{nullptr};

}  // namespace

extern "C" QUILLMAR_CORE_EXPORT void quillmar_core_set_host_facts(QuillmarHostFactsFn facts) { g_hostFacts = facts; }

namespace quillmar::core {

// Empty both when nothing is registered and when the host answers null, so callers need one test
// only.
std::optional<state::HostFacts> registeredHostFacts() {
    QuillmarHostFactsFn facts = g_hostFacts.load();
    if (!facts) return std::nullopt;
    const char* text = facts();
    if (!text) return std::nullopt;
    // Parsed before returning, because the host's text lasts only until its next call.
    return state::parseHostFacts(text);
}

}  // namespace quillmar::core
