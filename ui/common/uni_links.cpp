/*
 * Turns a link or a start command into a session, a raised window or a message to the core. The
 * link the application was opened with, and later ones when the user interface handles them, reach
 * handleUriLink, where links::linkAction picks the action. A session command is copied into a zero
 * timer, and openSession then maps its type to one call on the multi-window manager. The slow work
 * is detached through utils::spawn, so a caller has its answer before a session is open.
 */
#include "ui/common/uni_links.h"

#include <exception>
#include <string>
#include <vector>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_helpers.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::links";

using links::LinkAction;
using links::LinkCommand;
using links::UriLinkType;

// Keeps absence apart from emptiness: a missing value stays none, while "" becomes a present,
// empty QString.
std::optional<QString> text(const std::optional<std::string>& value) {
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

// The command comes by value so that the coroutine owns its copy: the timer callback that held the
// original may be gone while a call below is still awaited.
QCoro::Task<> openSession(UiInstance& instance, LinkCommand command) {
    utils::QuillmarMultiWindowManager& manager = ShellWindow::of(instance).windowManager();
    const QString id = QString::fromStdString(command.id);
    // An unset flag is passed on as none, not as an explicit false.
    const std::optional<bool> forceRelay = command.forceRelay ? std::optional<bool>(true) : std::nullopt;
    const std::optional<QString> password = text(command.password);
    // Named arguments: GCC 12 mishandles temporaries inside a co_await expression.
    const std::optional<bool> isSharedPassword;
    const std::optional<QString> connToken;
    switch (command.type) {
        case UriLinkType::remoteDesktop: {
            // The fifth argument differs by kind: a remote desktop takes the switch UUID there,
            // where a file transfer or a camera view takes connToken, which stays none for links.
            const std::optional<QString> switchUuid = text(command.switchUuid);
            co_await manager.newRemoteDesktop(id, forceRelay, password, isSharedPassword, switchUuid);
            break;
        }
        case UriLinkType::fileTransfer:
            co_await manager.newFileTransfer(id, forceRelay, password, isSharedPassword, connToken);
            break;
        case UriLinkType::viewCamera:
            co_await manager.newViewCamera(id, forceRelay, password, isSharedPassword, connToken);
            break;
        case UriLinkType::portForward:
        case UriLinkType::rdp: {
            // Both kinds share one call, and isRdp is present in either case: true for rdp, false
            // for portForward.
            const std::optional<bool> isRdp = command.type == UriLinkType::rdp;
            co_await manager.newPortForward(id, isRdp, forceRelay, password, isSharedPassword, connToken);
            break;
        }
    }
}

std::string masked(const QString& link) { return redact::redact_text(link.toStdString()); }

}  // namespace

bool handleUriLink(UiInstance& instance, const links::LinkInput& input) {
    ShellWindow& shell = ShellWindow::of(instance);
    const LinkAction action = links::linkAction(input, shell.core().mainUriPrefixSync().toStdString());
    switch (action.kind) {
        case LinkAction::Kind::none:
            return false;
        case LinkAction::Kind::windowOnTop:
            utils::spawn(windowOnTop(instance, std::nullopt), "windowOnTop");
            return true;
        case LinkAction::Kind::openSession:
            break;
    }
    UiInstance* target = &instance;
    const InstanceGuard alive(instance);
    const LinkCommand command = action.command;
    // The callback runs after this function has returned, so it holds copies: `action` and its
    // command are locals. The guard is tested before `target` is dereferenced, because the
    // instance may be gone by then.
    shell.context().timers.singleShot(0, [target, alive, command] {
        if (alive) {
            utils::spawn(openSession(*target, command), "open the session of a link");
        }
    });
    // Means that the session was scheduled, not that it opened: a failure in openSession can't
    // reach this caller.
    return true;
}

QCoro::Task<bool> initUniLinks(UiInstance& instance) {
    // A link that can't be read or handled must not stop the start-up: the exception is logged and
    // the answer falls through to false.
    try {
        const QString link = instance.host().links().initialLink();
        VORN_DEBUG(kLogTarget, "initialLink: {}", masked(link));
        if (link.isEmpty()) {
            co_return false;
        }
        co_return handleUriLink(instance, {.uriString = link.toStdString()});
    } catch (const std::exception& e) {
        VORN_DEBUG(kLogTarget, "Failed to handle the initial link: {}", e.what());
    }
    co_return false;
}

host_api::Subscription listenUniLinks(UiInstance& instance, bool handleByUi) {
    UiInstance* target = &instance;
    // The callback keeps a bare pointer to the instance, so the subscription has to be dropped
    // before the instance is destroyed.
    return instance.host().links().listen([target, handleByUi](const QString& link) {
        if (link.isEmpty()) {
            VORN_DEBUG(kLogTarget, "uni listen error: uri is empty.");
            return;
        }
        VORN_DEBUG(kLogTarget, "A uri was received: {}, handleByUi: {}", masked(link), handleByUi);
        if (handleByUi) {
            // The answer is ignored here: a link that names no action has no effect beyond the log
            // entry above.
            handleUriLink(*target, {.uriString = link.toStdString()});
            return;
        }
        // Covers what is thrown while the call is being set up, such as by the window lookup; the
        // task itself is handed to spawn and not awaited.
        try {
            utils::spawn(ShellWindow::of(*target).core().sendUrlScheme(link), "send_url_scheme");
        } catch (const std::exception& e) {
            VORN_DEBUG(kLogTarget, "uni links error: {}", e.what());
        }
    });
}

}  // namespace quillmar::common
