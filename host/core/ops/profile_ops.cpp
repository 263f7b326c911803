// The build profile and the install page.

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"

namespace quillmar::core {

SyncResult<bool> QuillmarCore::isCustomClient() { return m_profile.isCustomClient(); }
SyncResult<bool> QuillmarCore::isDisableAb() { return m_profile.disableAb(); }
SyncResult<bool> QuillmarCore::isDisableAccount() { return m_profile.disableAccount(); }
SyncResult<bool> QuillmarCore::isDisableGroupPanel() { return m_profile.disableGroupPanel(); }
SyncResult<bool> QuillmarCore::isDisableSettings() { return m_profile.disableSettings(); }
SyncResult<bool> QuillmarCore::isIncomingOnly() { return m_profile.incomingOnly(); }
SyncResult<bool> QuillmarCore::isOutgoingOnly() { return m_profile.outgoingOnly(); }

SyncResult<std::string> QuillmarCore::mainGetBuildinOption(std::string key) { return m_profile.buildinOption(key); }
SyncResult<bool> QuillmarCore::mainIsOptionFixed(std::string key) { return m_profile.isOptionFixed(key); }

// The only key asked is "allow-linux-headless", a setting of another desktop system.
SyncResult<bool> QuillmarCore::mainShowOption(std::string) { return false; }

void QuillmarCore::mainGetAppName(Reply<std::string> reply) { reply.ok(m_profile.appName()); }
SyncResult<std::string> QuillmarCore::mainGetAppNameSync() { return m_profile.appName(); }
SyncResult<std::string> QuillmarCore::mainUriPrefixSync() { return m_profile.uriPrefix(); }

// The core is never installed on this platform: the install page shows what an installation
// would take, and installing answers the honest error without touching the path it was given.
void QuillmarCore::installInstallMe(Reply<void> reply, std::string, std::string) { notSupported(reply); }

SyncResult<std::string> QuillmarCore::installInstallOptions() {
    return nlohmann::ordered_json{{"STARTMENUSHORTCUTS", "1"}, {"DESKTOPSHORTCUTS", "1"}, {"PRINTER", "0"}}.dump();
}

SyncResult<std::string> QuillmarCore::installInstallPath() { return "/Applications/" + m_profile.appName() + ".app"; }

void QuillmarCore::installRunWithoutInstall(Reply<void> reply) { notSupported(reply); }

// Running without installing is what this core already does, so the page offers no button for it.
SyncResult<bool> QuillmarCore::installShowRunWithoutInstall() { return true; }

}  // namespace quillmar::core
