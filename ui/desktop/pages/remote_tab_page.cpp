/*
 * Fits the common session tab window to remote desktop: it supplies the window's names and icons,
 * creates its pages, names the component that tracks closing sessions and adds entries to the tab
 * menu. The base class drives the work and reaches this code through the overridden methods. Menu
 * entries are built from the peer's state at that moment, but their actions run later, so they
 * carry copies or weak references and check that their target still exists.
 */
#include "ui/desktop/pages/remote_tab_page.h"

#include <QLabel>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/remote_page.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/peer_info.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::remote_tab_page";

SessionTabKind remoteKind() {
    return SessionTabKind{.tabType = DesktopTabType::remoteScreen,
                          .windowType = utils::WindowType::RemoteDesktop,
                          .keys = LaunchKeys::remoteDesktop,
                          .newSessionMethod = QStringLiteral("new_remote_desktop"),
                          .logPrefix = QStringLiteral("[Remote Page]"),
                          .windowTypeName = QStringLiteral("RemoteDesktop"),
                          .selectedIcon = QStringLiteral("desktop_windows_sharp"),
                          .unselectedIcon = QStringLiteral("desktop_windows_outlined")};
}

// An entry that sends a key combination to the session, then closes the menu.
std::shared_ptr<MenuEntryButton> keyEntry(UiInstance& instance, const QString& text,
                                          std::function<void(bridge::QuillmarImpl&)> send,
                                          std::function<void()> dismiss) {
    auto entry = std::make_shared<MenuEntryButton>();
    // Translated once, when the entry is built; the label builder reuses the text and needs no
    // instance.
    const QString translated = common::translate(instance, text);
    entry->childBuilder = [translated](const TextStyle&) {
        auto* label = new QLabel(translated);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    entry->padding = QMargins(8, 0, 5, 0);
    entry->dismissOnClicked = true;
    UiInstance* target = &instance;
    // The entry can outlive the instance, so the action pairs the bare pointer with this guard and
    // tests it before use.
    const InstanceGuard alive(instance);
    entry->proc = [target, alive, send = std::move(send), dismiss = std::move(dismiss)] {
        // Without the instance nothing is sent, and dismiss isn't called either.
        if (!alive) return;
        // A failed send is only logged, so the menu below is still dismissed and the exception
        // doesn't escape into the click handling.
        try {
            send(native_model::PlatformFFI::of(*target).ffiBind());
        } catch (const std::exception& e) {
            VORN_DEBUG(kTarget, "key entry failed: {}", e.what());
        }
        if (dismiss) dismiss();
    };
    return entry;
}

}  // namespace

namespace RemoteMenuEntry {

std::shared_ptr<MenuEntryButton> insertLock(UiInstance& instance, const QUuid& sessionId,
                                            std::function<void()> dismiss) {
    // The session id is captured by value, so the entry stays bound to this session whatever tab
    // is selected when it is clicked.
    return keyEntry(
        instance, QStringLiteral("Insert Lock"),
        [sessionId](bridge::QuillmarImpl& bridge) { (void)bridge.sessionLockScreen(sessionId); }, std::move(dismiss));
}

std::shared_ptr<MenuEntryButton> insertCtrlAltDel(UiInstance& instance, const QUuid& sessionId,
                                                  std::function<void()> dismiss) {
    return keyEntry(
        instance, QStringLiteral("Insert Ctrl + Alt + Del"),
        [sessionId](bridge::QuillmarImpl& bridge) { (void)bridge.sessionCtrlAltDel(sessionId); }, std::move(dismiss));
}

}  // namespace RemoteMenuEntry

ConnectionTabPage::ConnectionTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent)
    : SessionTabWindow(instance, std::move(launch), remoteKind(), parent) {
    setObjectName(QStringLiteral("connectionTabPage"));
    // Called from this constructor's body and not from the base's, where virtual calls wouldn't
    // yet reach the overrides of this class.
    init();
}

SessionPageBase* ConnectionTabPage::makePage(SessionPageParams params) {
    return new RemotePage(instance(), std::move(params));
}

CloseSessionOnDispose& ConnectionTabPage::closeSessions() {
    // The same component that RemotePage passes to its base, so the window and its pages share one
    // record of sessions to close.
    return instance().component<RemoteCloseSessionOnDispose>();
}

void ConnectionTabPage::addSessionEntries(std::vector<std::shared_ptr<MenuEntryBase>>& entries, SessionPageBase& page,
                                          const std::function<void()>& dismiss) {
    model::FfiModel& ffiModel = *page.ffi().ffiModel;
    const model::PeerInfo& pi = *ffiModel.pi;
    const QString& platform = pi.platform;
    // The names must match exactly, including case and the space in "Mac OS"; a peer on another
    // platform, such as Android, gets no restart entry.
    const bool desktopPeer = platform == QLatin1String("Linux") || platform == QLatin1String("Windows") ||
                             platform == QLatin1String("Mac OS");
    // A peer that hasn't reported "restart" counts as allowing it, because the default is true;
    // only an explicit false hides the entry.
    if (ffiModel.permissions->value(QStringLiteral("restart"), true) && desktopPeer) {
        // Copied out of the page and its models, since the tab may be closed before the entry is
        // clicked.
        const QString username = pi.username, hostname = pi.hostname, id = page.peerId();
        const QUuid sessionId = page.sessionId();
        // A weak reference, so an open menu doesn't keep a closed session alive; the click does
        // nothing once the session has gone.
        const std::weak_ptr<model::FFI> weak = page.sharedFfi();
        entries.push_back(textEntry(
            QStringLiteral("Restart remote device"),
            [weak, username, hostname, id, sessionId] {
                auto ffi = model::Alive(weak).lock();
                if (!ffi) return;
                utils::spawn(
                    dialog::showRestartRemoteDevice(username, hostname, id, sessionId, common::sessionDialogs(*ffi)),
                    "restart remote device");
            },
            dismiss, true));
    }
    // Both key entries need control of the keyboard and a session that isn't view-only. A Linux
    // peer then gets both, while a Windows peer with sasEnabled false gets only "Insert Lock".
    if (ffiModel.keyboard() && !ffiModel.viewOnly) {
        entries.push_back(RemoteMenuEntry::insertLock(instance(), page.sessionId(), dismiss));
        if (platform == QLatin1String("Linux") || pi.sasEnabled)
            entries.push_back(RemoteMenuEntry::insertCtrlAltDel(instance(), page.sessionId(), dismiss));
    }
}

}  // namespace quillmar::desktop
