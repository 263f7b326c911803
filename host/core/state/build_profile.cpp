/*
 * Answers questions about the build by looking up keys in the store's layers and in two display
 * layers. Nothing is cached, so an answer follows the layers as they are at the call. The store
 * and both maps are held by reference and must outlive the object.
 */
#include "host/core/state/build_profile.h"

#include <cctype>

#include "libs/vorn_common/src/config/local_config.h"

namespace quillmar::core::state {

namespace config = vorn_common::config;

BuildProfile::BuildProfile(config::Store& store, const config::LayerMap& displayOverrides,
                           const config::LayerMap& displayDefaults)
    : m_store(store), m_displayOverrides(displayOverrides), m_displayDefaults(displayDefaults) {}

std::string BuildProfile::appName() const { return m_store.app_name().get(); }

bool BuildProfile::isCustomClient() const { return appName() != config::kDefaultAppName; }

bool BuildProfile::flag(const std::string& key) const { return m_store.builtin_settings().holds(key, "Y"); }

bool BuildProfile::incomingOnly() const { return m_store.builtin_settings().holds("conn-type", "incoming"); }
bool BuildProfile::outgoingOnly() const { return m_store.builtin_settings().holds("conn-type", "outgoing"); }
bool BuildProfile::disableSettings() const { return flag("disable-settings"); }
bool BuildProfile::disableAccount() const { return flag("disable-account"); }
bool BuildProfile::disableAb() const { return flag("disable-ab"); }

bool BuildProfile::disableGroupPanel() const {
    // Either source is enough, and the local option is read only when the built-in setting has not
    // already decided.
    return flag("disable-group-panel") || config::get_local_option("disable-group-panel", m_store) == "Y";
}

std::string BuildProfile::presetPassword() const {
    return m_store.builtin_settings().find("password").value_or(std::string());
}

std::string BuildProfile::buildinOption(const std::string& key) const {
    return m_store.builtin_options().find(key).value_or(std::string());
}

bool BuildProfile::isOptionFixed(const std::string& key) const {
    return m_store.override_settings().contains(key) || m_store.local_override_settings().contains(key) ||
           m_displayOverrides.contains(key);
}

std::string BuildProfile::sessionDefault(const std::string& key, const std::optional<std::string>& stored) const {
    // With override "a", stored "b" and default "c" the answer is "a"; without the override it is
    // "b", and with an empty stored text "c". Only the presence of an override counts, so an empty
    // one still wins.
    if (auto fixed = m_displayOverrides.find(key)) return *fixed;
    if (stored && !stored->empty()) return *stored;
    return m_displayDefaults.find(key).value_or(std::string());
}

bool BuildProfile::sessionDefaultFixed(const std::string& key) const { return m_displayOverrides.contains(key); }

std::string BuildProfile::uriPrefix() const {
    std::string scheme;
    for (unsigned char c : appName())
        if (!std::isspace(c)) scheme += static_cast<char>(std::tolower(c));
    return scheme + "://";
}

}  // namespace quillmar::core::state
