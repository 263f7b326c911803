#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::bridge {

// A native message value in the user interface's own memory: null, bool, integer, double, text,
// list or list of 32-bit integers. Made by a deep copy of the core's value, so nothing of the
// core's memory is referenced afterwards.
class WireValue {
  public:
    using List = std::vector<WireValue>;
    using Int32List = std::vector<int32_t>;
    using Storage = std::variant<std::monostate, bool, int64_t, double, QString, List, Int32List>;

    WireValue() = default;
    WireValue(std::nullptr_t) {}
    WireValue(bool value) : m_value(value) {}
    WireValue(int value) : m_value(int64_t{value}) {}
    WireValue(int64_t value) : m_value(value) {}
    WireValue(double value) : m_value(value) {}
    WireValue(QString value) : m_value(std::move(value)) {}
    WireValue(const char* value) : m_value(QString::fromUtf8(value)) {}
    WireValue(List value) : m_value(std::move(value)) {}
    WireValue(Int32List value) : m_value(std::move(value)) {}

    // Deep copy of a native value. Nesting deeper than kMaxDepth becomes null.
    static WireValue copyFrom(const QuillmarValue* value);
    static constexpr int kMaxDepth = 64;

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInt() const { return std::holds_alternative<int64_t>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isList() const { return std::holds_alternative<List>(m_value); }
    bool isInt32List() const { return std::holds_alternative<Int32List>(m_value); }

    bool toBool() const { return std::get<bool>(m_value); }
    int64_t toInt() const { return std::get<int64_t>(m_value); }
    double toDouble() const { return std::get<double>(m_value); }
    const QString& toText() const { return std::get<QString>(m_value); }
    const List& toList() const { return std::get<List>(m_value); }
    const Int32List& toInt32List() const { return std::get<Int32List>(m_value); }

    // The kind's name for type errors: "null", "bool", "int", "double", "String", "List", "Int32List".
    QString typeName() const;
    // The text form used in diagnostics: [3, a, null, true, 1.5] (texts unquoted).
    QString toDisplayString() const;

    bool operator==(const WireValue& other) const = default;

  private:
    Storage m_value;
};

}  // namespace quillmar::bridge
