/*
 * Puts session state into one window's registry and finds it again by key, so views reach the same
 * object by rebuilding the same key instead of passing pointers around. A state needs its init
 * before the first find, and again after a remove. The two bulk functions at the end handle the
 * states of a session view together; the connection type and the remote count are not among them
 * and need their own init calls.
 */
#include "ui/common/shared_state.h"

#include "ui/utils/ui_instance.h"

namespace quillmar::shared_state {

namespace {

// Used by both bulk functions below, so that they agree on one key: for peer "123" the tag is
// "peer_{zoom-cursor}_123".
const QString kZoomCursor = QStringLiteral("zoom-cursor");

}  // namespace

utils::InstanceRegistry& registryOf(UiInstance& instance) { return instance.component<utils::InstanceRegistry>(); }

QString PeerBoolOption::tag(const QString& option, const QString& peerId) {
    return QStringLiteral("peer_{") + option + QStringLiteral("}_") + peerId;
}

void PeerBoolOption::init(UiInstance& instance, const QString& peerId, const QString& option,
                          const std::function<bool()>& initial) {
    utils::InstanceRegistry& registry = registryOf(instance);
    const QString key = tag(option, peerId);
    const bool value = initial();
    if (registry.isRegistered(key)) {
        // The registered object is updated in place, so references and bindings that views already
        // took from find stay attached to the live value.
        registry.find<utils::Observable<bool>>(key).set(value);
    } else {
        registry.put(key, std::make_shared<utils::Observable<bool>>(value));
    }
}

utils::Observable<bool>& PeerBoolOption::find(UiInstance& instance, const QString& peerId, const QString& option) {
    return registryOf(instance).find<utils::Observable<bool>>(tag(option, peerId));
}

void PeerBoolOption::remove(UiInstance& instance, const QString& peerId, const QString& option) {
    registryOf(instance).remove(tag(option, peerId));
}

QString ConnectionTypeState::tag(const QString& peerId) { return QStringLiteral("connection_type_") + peerId; }

void ConnectionTypeState::init(UiInstance& instance, const QString& peerId) {
    utils::InstanceRegistry& registry = registryOf(instance);
    // Keeping the object means a connection that is already known to be, say, "secure" and
    // "_relay" still passes isValid() after a second init.
    if (!registry.isRegistered(tag(peerId))) registry.put(tag(peerId), std::make_shared<ConnectionType>());
}

ConnectionType& ConnectionTypeState::find(UiInstance& instance, const QString& peerId) {
    return registryOf(instance).find<ConnectionType>(tag(peerId));
}

void ConnectionTypeState::remove(UiInstance& instance, const QString& peerId) {
    registryOf(instance).remove(tag(peerId));
}

// No peer ID follows the prefix, so every caller in the window gets the same count.
QString RemoteCountState::tag() { return QStringLiteral("remote_count_"); }

void RemoteCountState::init(UiInstance& instance) {
    utils::InstanceRegistry& registry = registryOf(instance);
    if (registry.isRegistered(tag())) {
        registry.find<utils::Observable<int>>(tag()).set(1);
    } else {
        registry.put(tag(), std::make_shared<utils::Observable<int>>(1));
    }
}

utils::Observable<int>& RemoteCountState::find(UiInstance& instance) {
    return registryOf(instance).find<utils::Observable<int>>(tag());
}

// Run again for the same peer, this puts the states back to their initial values, except privacy
// mode, whose traits keep the current text. Keyboard is the one flag here that starts as true.
void initSharedStates(UiInstance& instance, const QString& peerId) {
    PrivacyModeState::init(instance, peerId);
    BlockInputState::init(instance, peerId);
    CurrentDisplayState::init(instance, peerId);
    KeyboardEnabledState::init(instance, peerId);
    ShowRemoteCursorState::init(instance, peerId);
    ShowRemoteCursorLockState::init(instance, peerId);
    RemoteCursorMovedState::init(instance, peerId);
    FingerprintState::init(instance, peerId);
    PeerBoolOption::init(instance, peerId, kZoomCursor, [] { return false; });
    UnreadChatCountState::init(instance, peerId);
}

// Takes out the same ten keys that initSharedStates registers, so a state added to one list
// belongs in the other too. References from find are plain ones and must not be used after this.
void removeSharedStates(UiInstance& instance, const QString& peerId) {
    PrivacyModeState::remove(instance, peerId);
    BlockInputState::remove(instance, peerId);
    CurrentDisplayState::remove(instance, peerId);
    ShowRemoteCursorState::remove(instance, peerId);
    ShowRemoteCursorLockState::remove(instance, peerId);
    KeyboardEnabledState::remove(instance, peerId);
    RemoteCursorMovedState::remove(instance, peerId);
    FingerprintState::remove(instance, peerId);
    PeerBoolOption::remove(instance, peerId, kZoomCursor);
    UnreadChatCountState::remove(instance, peerId);
}

}  // namespace quillmar::shared_state
