/*
 * Sorts a reply by its shape, then by the integer at its head, and either returns a reference into
 * the message or leaves by an exception. The caller must keep the message alive while it uses that
 * reference.
 */
#include "ui/generated_bridge/reply_transform.h"

namespace quillmar::bridge {
namespace {

[[noreturn]] void unsupported(const QString& action, const WireValue& message) {
    throw UnsupportedMessage(
        QStringLiteral("Unsupported message, action=%1 raw=%2").arg(action, message.toDisplayString()).toStdString());
}

// Keeps short error replies usable: for [1, a] the code is "a" and the absent message is an empty
// text.
QString textOf(const WireValue::List& list, size_t index) {
    if (index >= list.size()) return {};
    return list[index].isText() ? list[index].toText() : list[index].toDisplayString();
}

}  // namespace

const WireValue& successPayload(const WireValue& message) {
    if (!message.isList() || message.toList().empty()) unsupported(QStringLiteral("null"), message);
    const auto& list = message.toList();
    const auto& action = list.front();
    if (!action.isInt()) unsupported(action.toDisplayString(), message);
    switch (action.toInt()) {
        case 0: {
            // Static, because a bare [0] has no element to refer to.
            static const WireValue kNull;
            return list.size() > 1 ? list[1] : kNull;
        }
        case 1:
            throw BridgeError(textOf(list, 1), textOf(list, 2), list.size() > 3 ? list[3] : WireValue());
        case 2:
            throw StreamEnded();
        default:
            unsupported(QString::number(action.toInt()), message);
    }
}

}  // namespace quillmar::bridge
