/*
 * Holds the process's one core object behind a mutex and builds it when it is first asked for,
 * unless installCore has put another one in place.
 */
#include "host/core/core_instance.h"

#include <mutex>

#include "host/core/ops/quillmar_core.h"
#include "host/core/runtime/host_facts_source.h"
#include "host/core/state/service/ipc_service_link.h"
#include "host/core/state/service/service_launcher.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/lib/current_exe.h"
#include "src/common/custom_client.h"

namespace quillmar::core {
namespace {

// A static inside the function is built on first use, so callers during static initialisation find
// it ready.
std::mutex& coreMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<CoreApi>& coreSlot() {
    static std::unique_ptr<CoreApi> slot;
    return slot;
}

}  // namespace

std::unique_ptr<CoreApi> makeCore() {
    // The customised client's file decides the application name, which names every file of
    // the core: it is applied before anything else.
    common::load_custom_client(common::custom_client_public_key());
    CoreSetup setup;
    setup.service = std::make_unique<state::IpcServiceLink>(vorn_common::config::config_file_path("").string());
    auto executable = vorn_common::lib::current_exe();
    // Without a known executable path the choice is made from nullopt, and the core is still
    // built.
    setup.serviceProgram = state::serviceProgram(executable.ok() ? std::optional(executable.value()) : std::nullopt);
    setup.fixture = state::fixtureFromEnvironment();
    setup.hostFacts = &registeredHostFacts;
    setup.packageKey = state::packageKeyFromHex(QUILLMAR_UPDATE_PUBKEY);
    return std::make_unique<QuillmarCore>(vorn_common::config::Store::global(), std::move(setup));
}

CoreApi& currentCore() {
    // The lock is held through makeCore, so simultaneous first callers share one core; makeCore
    // must not call currentCore, which would deadlock.
    std::lock_guard lock(coreMutex());
    auto& slot = coreSlot();
    if (!slot) slot = makeCore();
    return *slot;
}

void installCore(std::unique_ptr<CoreApi> core) {
    std::lock_guard lock(coreMutex());
    // Destroys the previous core, so references obtained earlier dangle.
    coreSlot() = std::move(core);
}

}  // namespace quillmar::core
