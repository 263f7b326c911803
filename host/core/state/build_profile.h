#pragma once

#include <optional>
#include <string>

#include "libs/vorn_common/src/config/store.h"

namespace quillmar::core::state {

// The profile of this build as a customised client's "custom.txt" sets it: the application
// name, the option layers, the build-in options and the built-in settings, all applied to the
// store by the service's own custom-client reader with the service's verification key, so the
// core and the service resolve the same application name and layers from one signed file.
//
// The profile flags are top-level text members of the file (built-in settings):
//   "conn-type"            "incoming" (the build only accepts connections) or "outgoing" (it only
//                          makes them); anything else: both;
//   "disable-settings", "disable-account", "disable-ab", "disable-group-panel"   "Y" sets the flag;
//   "password"             a preset permanent password.
// "disable-group-panel" is also a local option, so a customised client may set it in its
// settings objects as well.
class BuildProfile {
  public:
    // `displayOverrides` and `displayDefaults` are the per-session display layers of the file
    // (the store has no place for them).
    BuildProfile(vorn_common::config::Store& store, const vorn_common::config::LayerMap& displayOverrides,
                 const vorn_common::config::LayerMap& displayDefaults);

    std::string appName() const;
    // True for any application name but the product's own.
    bool isCustomClient() const;
    bool incomingOnly() const;
    bool outgoingOnly() const;
    bool disableSettings() const;
    bool disableAccount() const;
    bool disableAb() const;
    bool disableGroupPanel() const;
    // The preset permanent password; empty when the build has none.
    std::string presetPassword() const;

    // A build-in option of the file; empty when it has none.
    std::string buildinOption(const std::string& key) const;
    // True when the file's override settings fix `key` in any scope (service, local or display).
    bool isOptionFixed(const std::string& key) const;

    // The default of a new session's option: the display override, else `stored`, else the
    // display default; empty when none has it.
    std::string sessionDefault(const std::string& key, const std::optional<std::string>& stored) const;
    bool sessionDefaultFixed(const std::string& key) const;

    // The start of the application's own links: the application name in lower case without
    // spaces, then "://".
    std::string uriPrefix() const;

  private:
    bool flag(const std::string& key) const;

    vorn_common::config::Store& m_store;
    const vorn_common::config::LayerMap& m_displayOverrides;
    const vorn_common::config::LayerMap& m_displayDefaults;
};

}  // namespace quillmar::core::state
