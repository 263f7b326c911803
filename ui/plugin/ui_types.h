#pragma once

// The controls a plugin describes ("t" and "c" of a descriptor) and the reading of its option values.

#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

namespace quillmar::plugin {

struct UiButton {
    QString key{};
    QString text{};
    QString tooltip{};
    QString action{};
    QString icon{};

    bool operator==(const UiButton&) const = default;
};

struct UiCheckbox {
    QString key{};
    QString text{};
    QString tooltip{};
    QString action{};

    bool operator==(const UiCheckbox&) const = default;
};

// One descriptor of a plugin's control: a button or a checkbox. The key names it within its plugin
// (and, for a checkbox, the option it shows); the tooltip, action and icon are kept, not shown.
class UiType {
  public:
    using Kind = std::variant<UiButton, UiCheckbox>;

    explicit UiType(Kind kind) : m_kind(std::move(kind)) {}

    // The descriptor of {"t": kind, "c": content}; none for a kind other than "Button" and "Checkbox"
    // or a value that is not an object.
    static std::optional<UiType> create(const QJsonValue& object);

    const Kind& kind() const { return m_kind; }
    const QString& key() const;
    const UiButton* button() const { return std::get_if<UiButton>(&m_kind); }
    const UiCheckbox* checkbox() const { return std::get_if<UiCheckbox>(&m_kind); }

    bool operator==(const UiType&) const = default;

  private:
    Kind m_kind;
};

struct ConfigItem {
    // A plugin option is on exactly when its value is the text "1".
    static bool isTrue(const QString& value) { return value == QLatin1String("1"); }
};

}  // namespace quillmar::plugin
