// The keyboard menu's check entries.

#include "ui/common/widgets/toolbar.h"
#include "ui/common/widgets/toolbar_support.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/session_shell.h"

namespace quillmar::toolbar {

// The list is empty when keyboard() is false. Otherwise the order is the swap entry if it applies,
// the wheel entry, then the left-right swap. View-only mode keeps the entries but passes them on
// as disabled.
std::vector<TToggleMenu> toolbarKeyboardToggles(model::FFI& ffi) {
    model::FfiModel& state = *ffi.ffiModel;
    if (!state.keyboard()) return {};
    model::SessionShell& shell = ffi.shell();
    bridge::QuillmarImpl& bridge = ffi.bridge();
    const bool enabled = !state.viewOnly;
    std::vector<TToggleMenu> v;
    if (state.pi->platform != QLatin1String("Mac OS")) {
        v.push_back(detail::toggleOptionEntry(ffi, shell.translate(QStringLiteral("Swap control-command key")),
                                              QStringLiteral("allow_swap_key"), enabled));
    }
    // The session's own choice, else the user's default.
    const QString reverse = bridge.sessionGetReverseMouseWheelSync(ffi.sessionId).value_or(QString());
    // An empty session value falls back to the default: "" with a default of "Y" gives true, while
    // "N" with the same default gives false.
    const bool reverseOn =
        reverse.isEmpty() ? bridge.mainGetUserDefaultOption(QStringLiteral("reverse_mouse_wheel")) == QLatin1String("Y")
                          : reverse == QLatin1String("Y");
    TToggleMenu wheel{.child = shell.translate(QStringLiteral("Reverse mouse wheel")), .value = reverseOn};
    // In view-only mode onChanged stays unset, so the entry shows its value but has nothing to
    // run.
    if (enabled) {
        // The callback holds the session weakly, so an open menu does not keep it alive; a change
        // arriving after its end is dropped.
        wheel.onChanged = [weak = ffi.weak_from_this()](std::optional<bool> value) {
            auto session = model::Alive(weak).lock();
            if (!value || !session) return;
            const QString yesNo = *value ? QStringLiteral("Y") : QStringLiteral("N");
            detail::runThen(*session, [yesNo](model::FFI& s) {
                return s.bridge().sessionSetReverseMouseWheel(s.sessionId, yesNo);
            });
        };
    }
    v.push_back(std::move(wheel));
    v.push_back(detail::toggleOptionEntry(ffi, shell.translate(QStringLiteral("swap-left-right-mouse")),
                                          QStringLiteral("swap-left-right-mouse"), enabled));
    return v;
}

}  // namespace quillmar::toolbar
