/*
 * Asks the core for the session's keyboard mode, letting go of the session while it waits and
 * dropping an answer that comes after its end.
 */
#include "ui/models/input_model.h"

#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"

namespace quillmar::model {

QCoro::Task<> InputModel::updateKeyboardMode() {
    Alive alive(m_parent);
    auto ffi = alive.lock();
    if (!ffi) co_return;
    auto reading = ffi->bridge().sessionGetKeyboardMode(ffi->sessionId);
    ffi.reset();
    const std::optional<QString> mode = co_await reading;
    if (!alive) co_return;
    keyboardMode = mode.value_or(QStringLiteral("legacy"));
}

}  // namespace quillmar::model
