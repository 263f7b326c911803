#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/session/peer_option_store.h"

namespace quillmar::core::session {

// The user's default for a session option (main_get_user_default_option), empty when none.
using UserDefault = std::function<std::string(const std::string& key)>;

// The session toggles and settings that live per peer. A toggle is stored as "Y" or "N"; while a
// peer has none stored it takes its user default (the flag of "Other Default Options", on only
// when "Y"). A setting is its stored text, else its user default, else none.
class SessionSettings {
  public:
    SessionSettings(PeerOptionStore& store, UserDefault userDefault)
        : m_store(store), m_userDefault(std::move(userDefault)) {}

    bool toggle(const std::string& peer, const std::string& name);
    // Flips a toggle; the new state is read back at once.
    void flip(const std::string& peer, const std::string& name, PeerOptionStore::Stored stored);

    std::optional<std::string> setting(const std::string& peer, const std::string& key);
    void set(const std::string& peer, const std::string& key, std::string value, PeerOptionStore::Stored stored);

    PeerOptionStore& store() { return m_store; }

  private:
    PeerOptionStore& m_store;
    UserDefault m_userDefault;
};

// The user-default key of a toggle ("show-remote-cursor" -> "show_remote_cursor"); none for a
// toggle without a default.
std::optional<std::string_view> toggleDefaultKey(std::string_view toggle);

}  // namespace quillmar::core::session
