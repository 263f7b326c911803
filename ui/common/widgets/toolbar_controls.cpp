// The "Control Actions" entries of a session and the OS-password entry's presses.

#include "ui/common/shared_state.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/local_clipboard.h"
#include "ui/models/session_refresh.h"
#include "ui/models/session_shell.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::toolbar {

namespace {

using detail::granted;
using detail::runThen;

// The screenshot entry stays locked this long when the peer's answer does not come.
constexpr int kScreenshotLockMs = 30 * 1000;

// A callback that lowers the window's OS-password editing flag while the window is there.
std::function<void()> lowerEditingFlag(UiInstance& instance) {
    // The guard is tested before the captured reference is used, since the dialog that holds this
    // callback can still call it after the window has gone.
    return [guard = InstanceGuard(instance), &instance] {
        if (guard) instance.component<ToolbarWindowState>().osPasswordEditing = false;
    };
}

QCoro::Task<> typeOrAskOsPassword(std::weak_ptr<model::FFI> weak) {
    model::Alive alive(std::move(weak));
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto stored = ffi->bridge().sessionGetOption(ffi->sessionId, QStringLiteral("os-password"));
    ffi.reset();
    // A missing option and an empty one both become an empty string, so either leads to the dialog
    // below.
    const QString password = (co_await stored).value_or(QString());
    ffi = alive.lock();
    if (!ffi) co_return;
    if (!password.isEmpty()) {
        co_await ffi->bridge().sessionInputOsPassword(ffi->sessionId, password);
    } else {
        // Passing true with an empty password makes this the dialog that types on OK; the edit
        // icon passes false and no password instead.
        ffi->shell().showSetOSPassword(ffi->sessionId, true, QString(), lowerEditingFlag(ffi->instance()));
    }
}

void connectWithToken(model::FFI& ffi, const QString& id, model::SessionShell::Connect request) {
    // The caller has set only the kind of connection; the peer id and the current session's token
    // complete the request here.
    request.id = id;
    request.connToken = ffi.bridge().sessionGetConnToken(ffi.sessionId);
    ffi.shell().connect(request);
}

// Runs `action` with the session when it is still there.
std::function<void()> withSession(model::FFI& ffi, std::function<void(model::FFI&)> action) {
    // The session is held weakly, so a record kept by an open menu does not keep it alive, and a
    // press after it has gone does nothing.
    return [weak = ffi.weak_from_this(), action = std::move(action)] {
        if (auto session = model::Alive(weak).lock()) action(*session);
    };
}

void takeScreenshot(model::FFI& ffi) {
    // Read at the press, not when the menu was built. The value -1 stands for the merged view of
    // the displays and has to be turned away here, because the cast to an unsigned number below
    // would make it a huge index.
    const int display = ffi.ffiModel->pi->currentDisplay;
    if (display == -1) {
        ffi.shell().msgBox({.sessionId = ffi.sessionId,
                            .type = QStringLiteral("custom-nook-nocancel-hasclose-info"),
                            .title = QStringLiteral("Take screenshot"),
                            .text = QStringLiteral("screenshot-merged-screen-not-supported-tip"),
                            .link = QString()});
        return;
    }
    runThen(ffi, [display](model::FFI& f) {
        return f.bridge().sessionTakeScreenshot(f.sessionId, static_cast<uint64_t>(display));
    });
    // Only the running state of this timer matters, hence the empty callback: toolbarControls
    // looks at active() and shows a locked entry while it runs. It starts without waiting for the
    // request's answer.
    ffi.ffiModel->timerScreenshot.startOnce(kScreenshotLockMs, [] {});
}

}  // namespace

void handleOsPasswordAction(model::FFI& ffi) {
    ToolbarWindowState& state = ffi.instance().component<ToolbarWindowState>();
    // One press is used up by clearing the flag; the next press takes the normal path and types or
    // asks.
    if (state.osPasswordEditing) {
        state.osPasswordEditing = false;
        return;
    }
    utils::spawn(typeOrAskOsPassword(ffi.weak_from_this()), "handleOsPasswordAction");
}

void handleOsPasswordEditIcon(model::FFI& ffi) {
    // Raised before the dialog opens, so that a press on the entry behind it does not type the
    // password. The callback handed to the dialog lowers the flag again.
    ffi.instance().component<ToolbarWindowState>().osPasswordEditing = true;
    ffi.shell().showSetOSPassword(ffi.sessionId, false, std::nullopt, lowerEditingFlag(ffi.instance()));
}

// Fills the list from top to bottom in menu order. Whether an entry appears is decided now, from
// the session's present state, while the callbacks look the session up again and read changing
// data such as the clipboard or the current display when pressed. They capture `id` by value
// because the caller's string may be gone by then.
std::vector<TTextMenu> toolbarControls(const QString& id, model::FFI& ffi) {
    model::FfiModel& state = *ffi.ffiModel;
    const model::PeerInfo& pi = *state.pi;
    model::SessionShell& shell = ffi.shell();
    bridge::QuillmarImpl& bridge = ffi.bridge();
    const QUuid sessionId = ffi.sessionId;
    const bool desktop = ffi.connType == model::ConnType::defaultConn;
    // This looks at the permission alone, where a missing one counts as granted. Entries further
    // down ask state.keyboard() instead, so the two conditions should not be swapped for each
    // other.
    const bool keyboardGranted = granted(state, "keyboard");
    std::vector<TTextMenu> v;

    if (desktop && keyboardGranted && ffi.elevationModel->canElevate && !ffi.elevationModel->running) {
        v.push_back(
            {.child = shell.translate(QStringLiteral("Request Elevation")),
             .onPressed = withSession(ffi, [](model::FFI& f) { f.shell().showRequestElevationDialog(f.sessionId); })});
    }
    if (desktop && keyboardGranted) {
        if (pi.isHeadless()) {
            // The row and its end button share this callback and open the same dialog. In the OS
            // Password row below they differ: the row types, the button edits.
            auto account = withSession(ffi, [](model::FFI& f) { f.shell().showSetOSAccount(f.sessionId); });
            v.push_back({.child = shell.translate(QStringLiteral("OS Account")),
                         .onPressed = account,
                         .endControl = TEndControl{.onPressed = account}});
        } else {
            v.push_back({.child = shell.translate(QStringLiteral("OS Password")),
                         .onPressed = withSession(ffi, handleOsPasswordAction),
                         .endControl = TEndControl{.onPressed = withSession(ffi, handleOsPasswordEditIcon)}});
        }
    }
    if (desktop && pi.platform != QLatin1String("Android") && keyboardGranted) {
        v.push_back({.child = shell.translate(QStringLiteral("Send clipboard keystrokes")),
                     .onPressed = withSession(ffi, [](model::FFI& f) {
                         // The clipboard is read at the press, so text copied while the menu was
                         // open is what gets sent. An empty clipboard sends nothing.
                         const QString text = f.instance().component<model::LocalClipboard>().plainText();
                         if (text.isEmpty()) return;
                         runThen(f, [text](model::FFI& s) { return s.bridge().sessionInputString(s.sessionId, text); });
                     })});
    }
    if (desktop) {
        v.push_back({.child = shell.translate(QStringLiteral("Transfer file")),
                     .onPressed =
                         withSession(ffi, [id](model::FFI& f) { connectWithToken(f, id, {.isFileTransfer = true}); })});
        v.push_back(
            {.child = shell.translate(QStringLiteral("View camera")),
             .onPressed = withSession(ffi, [id](model::FFI& f) { connectWithToken(f, id, {.isViewCamera = true}); })});
        v.push_back({.child = shell.translate(QStringLiteral("TCP tunneling")),
                     .onPressed =
                         withSession(ffi, [id](model::FFI& f) { connectWithToken(f, id, {.isTcpTunneling = true}); })});
        // The entry depends on the core naming a server for "conn"; an empty answer leaves it out.
        if (!bridge.sessionGetAuditServerSync(sessionId, QStringLiteral("conn")).isEmpty()) {
            v.push_back({.child = shell.translate(QStringLiteral("Note")),
                         .onPressed = withSession(ffi, [](model::FFI& f) {
                             // The dialog starts from the note kept in the session and hands the
                             // edited text back through a callback. That callback holds the
                             // session weakly, so a note confirmed after the session has closed is
                             // dropped.
                             f.shell().showAuditDialog(f.sessionId, f.auditNote,
                                                       [weak = f.weak_from_this()](const QString& note) {
                                                           if (auto s = model::Alive(weak).lock()) s->auditNote = note;
                                                       });
                         })});
        }
        // Added inside the desktop branch, so that other kinds of connection do not get a menu
        // that begins with a separator.
        v.push_back({.child = QString(), .onPressed = [] {}, .divider = true});
    }
    const bool linux = pi.platform == QLatin1String("Linux");
    const bool windows = pi.platform == QLatin1String("Windows");
    const bool mac = pi.platform == QLatin1String("Mac OS");
    // A Linux peer passes without sasEnabled, any other platform needs it. In view-only mode the
    // entry is left out, not shown disabled.
    if (desktop && !state.viewOnly && state.keyboard() && (linux || pi.sasEnabled)) {
        v.push_back({.child = shell.translate(QStringLiteral("Insert Ctrl + Alt + Del")),
                     .onPressed = withSession(ffi, [](model::FFI& f) {
                         runThen(f, [](model::FFI& s) { return s.bridge().sessionCtrlAltDel(s.sessionId); });
                     })});
    }
    if (desktop && granted(state, "restart") && (linux || windows || mac)) {
        v.push_back({.child = shell.translate(QStringLiteral("Restart remote device")),
                     .onPressed = withSession(ffi, [id](model::FFI& f) {
                         // The names are taken at the press, so the dialog shows the peer as it is
                         // known at that moment.
                         const model::PeerInfo& peer = *f.ffiModel->pi;
                         f.shell().showRestartRemoteDevice(peer.username, peer.hostname, id, f.sessionId);
                     })});
    }
    if (desktop && !state.viewOnly && state.keyboard()) {
        v.push_back({.child = shell.translate(QStringLiteral("Insert Lock")),
                     .onPressed = withSession(ffi, [](model::FFI& f) {
                         runThen(f, [](model::FFI& s) { return s.bridge().sessionLockScreen(s.sessionId); });
                     })});
    }
    if (desktop && state.keyboard() && granted(state, "block_input") && windows) {
        // Decides the label only. The callback reads the state again, because it may have changed
        // since this menu was built.
        const bool blocked = shared_state::BlockInputState::find(ffi.instance(), id).value();
        v.push_back(
            {.child = blocked ? shell.translate(QStringLiteral("Unblock user input"))
                              : shell.translate(QStringLiteral("Block user input")),
             .onPressed = withSession(ffi, [id](model::FFI& f) {
                 auto& block = shared_state::BlockInputState::find(f.instance(), id);
                 // The request is the opposite of the present state: when input is blocked,
                 // "unblock-input" is sent and false is stored; when it is not, "block-input" is
                 // sent and true is stored.
                 const bool was = block.value();
                 const QString option = was ? QStringLiteral("unblock-input") : QStringLiteral("block-input");
                 runThen(f, [option](model::FFI& s) { return s.bridge().sessionToggleOption(s.sessionId, option); });
                 // The label follows at once, without waiting for the peer.
                 block.set(!was);
             })});
    }
    // Needs a peer of version 1.2.0 or later that is neither Android nor Mac OS, and exactly one
    // session of this connection type with it; a second one hides the entry.
    if (desktop && state.keyboard() && pi.platform != QLatin1String("Android") && !mac &&
        shell.versionCmp(pi.version, QStringLiteral("1.2.0")) >= 0 &&
        bridge.peerGetSessionsCount(id, model::connTypeIndex(ffi.connType)) == 1) {
        v.push_back({.child = shell.translate(QStringLiteral("Switch Sides")),
                     .onPressed = withSession(
                         ffi, [id](model::FFI& f) { f.shell().showConfirmSwitchSidesDialog(f.sessionId, id); })});
    }
    // There is no desktop test here or on the screenshot entry, so other kinds of connection can
    // get these two. This one needs a known peer version.
    if (!pi.version.isEmpty()) {
        v.push_back({.child = shell.translate(QStringLiteral("Refresh")),
                     .onPressed = withSession(ffi, [](model::FFI& f) {
                         const model::PeerInfo& peer = *f.ffiModel->pi;
                         utils::spawn(model::sessionRefreshVideo(f.weak_from_this(), f.sessionId, peer.currentDisplay,
                                                                 static_cast<int>(peer.displays.value().size())),
                                      "sessionRefreshVideo");
                     })});
    }
    // The core answers in text, so anything but "true", an empty answer included, leaves the entry
    // out.
    if (bridge.sessionGetCommonSync(sessionId, QStringLiteral("is_screenshot_supported"), QString()) ==
        QLatin1String("true")) {
        if (state.timerScreenshot.active()) {
            // With no callback this record is a disabled entry. It does not change back by itself:
            // the list has to be built again after the timer has stopped.
            v.push_back({.child = shell.translate(QStringLiteral("Taking screenshot")) + QStringLiteral(" ...")});
        } else {
            v.push_back({.child = shell.translate(QStringLiteral("Take screenshot")),
                         .onPressed = withSession(ffi, takeScreenshot)});
        }
    }
    return v;
}

}  // namespace quillmar::toolbar
