/*
 * Reads a plugin's JSON description of a control into a button or a checkbox, and gives the key of
 * either through one accessor.
 */
#include "ui/plugin/ui_types.h"

#include <QJsonValue>

namespace quillmar::plugin {
namespace {

// A member that is missing or is not a string reads as empty text.
QString textOf(const QJsonObject& content, const char* key) { return content.value(QLatin1String(key)).toString(); }

}  // namespace

std::optional<UiType> UiType::create(const QJsonValue& object) {
    if (!object.isObject()) return std::nullopt;
    const QString kind = object.toObject().value(QLatin1String("t")).toString();
    // A missing or malformed "c" becomes an empty object, so a known kind still yields a
    // descriptor, with all its texts empty, its key included.
    const QJsonObject content = object.toObject().value(QLatin1String("c")).toObject();
    if (kind == QLatin1String("Button")) {
        return UiType(UiButton{.key = textOf(content, "key"),
                               .text = textOf(content, "text"),
                               .tooltip = textOf(content, "tooltip"),
                               .action = textOf(content, "action"),
                               .icon = textOf(content, "icon")});
    }
    if (kind == QLatin1String("Checkbox")) {
        return UiType(UiCheckbox{.key = textOf(content, "key"),
                                 .text = textOf(content, "text"),
                                 .tooltip = textOf(content, "tooltip"),
                                 .action = textOf(content, "action")});
    }
    return std::nullopt;
}

const QString& UiType::key() const {
    // The lambda names its return type because a deduced one would be a QString copy, and the
    // reference returned here would dangle. A kind added to the variant needs a QString member
    // called key.
    return std::visit([](const auto& kind) -> const QString& { return kind.key; }, m_kind);
}

}  // namespace quillmar::plugin
