#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"

namespace quillmar::desktop {
struct CmScope;
}

// The guard through which every button and switch of a connection-manager card runs its action:
// a press that the peer's own click could have caused does nothing.
namespace quillmar::desktop::server_page {

inline constexpr const char* kAllowRemoteCmModificationOption = "allow-remote-cm-modification";
// A press counts as the local user's only when it comes more than this long after the latest
// click that the core recorded for the connection.
inline constexpr int kClickGuardMs = 120;

// The local option "allow-remote-cm-modification" as it reads now: true only for "Y".
bool allowRemoteCMModification(common::ShellCore& core);

// Runs `action` at once while remote modification is allowed. Otherwise takes the time of the
// press, asks the core to record the connection's latest click, and 120 ms later runs `action`
// only when the press lies more than 120 ms after that click. A window that closed meanwhile, or
// a core that fails, runs nothing (logged).
QCoro::Task<> checkClickTime(const CmScope& scope, int connId, std::function<void()> action);

// Starts checkClickTime without waiting for it.
void guarded(const CmScope& scope, int connId, std::function<void()> action);

}  // namespace quillmar::desktop::server_page
