#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/result.h"

namespace quillmar::privacy_mode {

// The outcome of switching privacy mode off, as IPC messages carry it.
enum class PrivacyModeState { OffSucceeded = 0, OffByPeer = 1, OffUnknown = 2 };

// One implementation of privacy mode; the slot owns the installed object.
class PrivacyModeImpl {
public:
    virtual ~PrivacyModeImpl() = default;
    virtual vorn_common::Status switch_off(int32_t conn, PrivacyModeState state) = 0;
    // The key the object was made for.
    virtual std::string implementation_key() const = 0;
};

using PrivacyModeConstructor = std::function<std::unique_ptr<PrivacyModeImpl>(std::string_view key)>;

// The key the slot asks the registry for when it is created: the empty text.
inline constexpr std::string_view DEFAULT_PRIVACY_MODE_KEY = "";

// Adds a constructor to the registry (replacing one of the same key). The service itself registers
// nothing, so its slot stays empty.
void register_privacy_mode_impl(std::string key, PrivacyModeConstructor constructor);

// Installs a new object of `key` when the registry knows the key and the installed object is of
// another key; the replaced object is destroyed without being switched off. An unknown key changes
// nothing. Takes the slot's lock, then the registry's.
void set_privacy_mode_impl(std::string_view key);

// nullopt when no object is installed; otherwise the result of its switch_off, called under the
// slot's lock.
std::optional<vorn_common::Status> turn_off_privacy_mode(int32_t conn, PrivacyModeState state);

}  // namespace quillmar::privacy_mode
