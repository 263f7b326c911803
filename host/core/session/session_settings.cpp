/*
 * Resolves per-peer session options in two layers: the value stored for the peer in the Options
 * table comes first, then the user's default. Toggles reduce this to on or off and look their
 * default up under a possibly different key, while settings use the same key for both layers.
 * Writes go to the peer's store only, so the user defaults never change here.
 */
#include "host/core/session/session_settings.h"

#include <array>
#include <utility>

namespace quillmar::core::session {
namespace {

using Table = PeerOptionStore::Table;

// The toggles of a session menu and the user defaults of "Other Default Options" they start from.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kToggleDefaults{{
    {"show-quality-monitor", "show_quality_monitor"},
    {"disable-audio", "disable_audio"},
    {"enable-file-copy-paste", "enable-file-copy-paste"},
    {"disable-clipboard", "disable_clipboard"},
    {"lock-after-session-end", "lock_after_session_end"},
    {"i444", "i444"},
    {"show-remote-cursor", "show_remote_cursor"},
    {"follow-remote-cursor", "follow_remote_cursor"},
    {"follow-remote-window", "follow_remote_window"},
    {"zoom-cursor", "zoom-cursor"},
    {"view-only", "view_only"},
    {"swap-left-right-mouse", "swap-left-right-mouse"},
    {"collapse_toolbar", "collapse_toolbar"},
}};

}  // namespace

std::optional<std::string_view> toggleDefaultKey(std::string_view toggle) {
    for (const auto& [name, key] : kToggleDefaults)
        if (name == toggle) return key;
    return std::nullopt;
}

bool SessionSettings::toggle(const std::string& peer, const std::string& name) {
    // A stored value decides alone: a stored "N" stays off even when the user default is "Y", and
    // stored text other than "Y" also counts as off.
    if (auto stored = m_store.get(Table::Options, peer, name)) return *stored == "Y";
    auto key = toggleDefaultKey(name);
    return key && m_userDefault(std::string(*key)) == "Y";
}

void SessionSettings::flip(const std::string& peer, const std::string& name, PeerOptionStore::Stored stored) {
    // Negates the effective state, not just the stored one: with nothing stored and a default of
    // "Y", the first flip stores "N".
    m_store.set(Table::Options, peer, name, toggle(peer, name) ? "N" : "Y", std::move(stored));
}

std::optional<std::string> SessionSettings::setting(const std::string& peer, const std::string& key) {
    if (auto stored = m_store.get(Table::Options, peer, key)) return stored;
    auto fallback = m_userDefault(key);
    // An empty default means none, whereas an empty text stored for the peer was already returned
    // above as a value.
    if (fallback.empty()) return std::nullopt;
    return fallback;
}

void SessionSettings::set(const std::string& peer, const std::string& key, std::string value,
                          PeerOptionStore::Stored stored) {
    m_store.set(Table::Options, peer, key, std::move(value), std::move(stored));
}

}  // namespace quillmar::core::session
