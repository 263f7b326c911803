#include "ui/models/input_model.h"

#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"

namespace quillmar::model {

void InputModel::addModifiers(QJsonObject& message) const {
    if (ctrl) message.insert(QStringLiteral("ctrl"), QStringLiteral("true"));
    if (shift) message.insert(QStringLiteral("shift"), QStringLiteral("true"));
    if (alt) message.insert(QStringLiteral("alt"), QStringLiteral("true"));
    if (command) message.insert(QStringLiteral("command"), QStringLiteral("true"));
}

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
