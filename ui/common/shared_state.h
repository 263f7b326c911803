#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "ui/utils/instance_registry.h"
#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

// The small pieces of session state that several views of one session window share: each is an
// observable value in the window's instance registry under a fixed text followed by the peer ID.
// `find` of a state that is not registered raises utils::InstanceNotFound.
namespace quillmar::shared_state {

utils::InstanceRegistry& registryOf(UiInstance& instance);

// One observable value per peer. `Traits` gives the tag's prefix, the initial value and whether
// a second `init` keeps the current value (else it resets it).
template <class Traits>
class PeerState {
  public:
    using Value = typename Traits::Value;

    static QString tag(const QString& peerId) { return QString::fromLatin1(Traits::kPrefix) + peerId; }

    static void init(UiInstance& instance, const QString& peerId) {
        utils::InstanceRegistry& registry = registryOf(instance);
        const QString key = tag(peerId);
        if (!registry.isRegistered(key)) {
            registry.put(key, std::make_shared<utils::Observable<Value>>(Traits::initial()));
        } else if (!Traits::kKeepOnInit) {
            registry.find<utils::Observable<Value>>(key).set(Traits::initial());
        }
    }
    static utils::Observable<Value>& find(UiInstance& instance, const QString& peerId) {
        return registryOf(instance).find<utils::Observable<Value>>(tag(peerId));
    }
    static void remove(UiInstance& instance, const QString& peerId) { registryOf(instance).remove(tag(peerId)); }
};

struct PrivacyModeTraits {
    using Value = QString;
    static constexpr const char* kPrefix = "privacy_mode_";
    static constexpr bool kKeepOnInit = true;
    static Value initial() { return QString(); }
};
struct BlockInputTraits {
    using Value = bool;
    static constexpr const char* kPrefix = "block_input_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return false; }
};
struct CurrentDisplayTraits {
    using Value = int;
    static constexpr const char* kPrefix = "current_display_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return 0; }
};
struct KeyboardEnabledTraits {
    using Value = bool;
    static constexpr const char* kPrefix = "keyboard_enabled_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return true; }
};
struct ShowRemoteCursorTraits {
    using Value = bool;
    static constexpr const char* kPrefix = "show_remote_cursor_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return false; }
};
struct ShowRemoteCursorLockTraits {
    using Value = bool;
    static constexpr const char* kPrefix = "show_remote_cursor_lock_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return false; }
};
struct RemoteCursorMovedTraits {
    using Value = bool;
    static constexpr const char* kPrefix = "remote_cursor_moved_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return false; }
};
struct FingerprintTraits {
    using Value = QString;
    static constexpr const char* kPrefix = "fingerprint_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return QString(); }
};
struct UnreadChatCountTraits {
    using Value = int;
    static constexpr const char* kPrefix = "unread_chat_count_";
    static constexpr bool kKeepOnInit = false;
    static Value initial() { return 0; }
};

using PrivacyModeState = PeerState<PrivacyModeTraits>;
using BlockInputState = PeerState<BlockInputTraits>;
using CurrentDisplayState = PeerState<CurrentDisplayTraits>;
using KeyboardEnabledState = PeerState<KeyboardEnabledTraits>;
using ShowRemoteCursorState = PeerState<ShowRemoteCursorTraits>;
using ShowRemoteCursorLockState = PeerState<ShowRemoteCursorLockTraits>;
using RemoteCursorMovedState = PeerState<RemoteCursorMovedTraits>;
using FingerprintState = PeerState<FingerprintTraits>;
using UnreadChatCountState = PeerState<UnreadChatCountTraits>;

// A per-peer flag named after a peer option: "peer_{" + option + "}_" + peer ID.
class PeerBoolOption {
  public:
    static QString tag(const QString& option, const QString& peerId);
    // Registers the flag, or resets it, with `initial`'s answer (asked on every init).
    static void init(UiInstance& instance, const QString& peerId, const QString& option,
                     const std::function<bool()>& initial);
    static utils::Observable<bool>& find(UiInstance& instance, const QString& peerId, const QString& option);
    static void remove(UiInstance& instance, const QString& peerId, const QString& option);
};

// How the session is connected: two texts that stay "InvalidValueStr" until the connection is
// ready.
class ConnectionType {
  public:
    static inline const QString kInvalid = QStringLiteral("InvalidValueStr");

    utils::Observable<QString> secure{kInvalid};  // "secure" or "insecure"
    utils::Observable<QString> direct{kInvalid};  // "" for direct, "_relay" for relayed

    void setSecure(bool value) { secure.set(value ? QStringLiteral("secure") : QStringLiteral("insecure")); }
    void setDirect(bool value) { direct.set(value ? QString() : QStringLiteral("_relay")); }
    bool isValid() const { return secure.value() != kInvalid && direct.value() != kInvalid; }
};

class ConnectionTypeState {
  public:
    static QString tag(const QString& peerId);
    // Registers a fresh ConnectionType; a registered one is kept as it is.
    static void init(UiInstance& instance, const QString& peerId);
    static ConnectionType& find(UiInstance& instance, const QString& peerId);
    static void remove(UiInstance& instance, const QString& peerId);
};

// The number of tabs of a remote window: one per window, not per peer.
class RemoteCountState {
  public:
    static QString tag();
    // Registers the count, or resets it, to 1.
    static void init(UiInstance& instance);
    static utils::Observable<int>& find(UiInstance& instance);
};

// The states of a remote-desktop or camera session view, created when the view is made ...
void initSharedStates(UiInstance& instance, const QString& peerId);
// ... and removed when it goes.
void removeSharedStates(UiInstance& instance, const QString& peerId);

}  // namespace quillmar::shared_state
