#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "libs/quillmar_wire/wire_abi.h"

namespace quillmar::core {

// A session id as the bridge carries it: the 16 bytes of a UUID in the order of its text form.
struct SessionId {
    std::array<uint8_t, 16> bytes{};

    // The canonical 36-character text ("8-4-4-4-12" lower-case hexadecimal).
    std::string text() const;
    bool operator==(const SessionId&) const = default;
};

// One item of a session stream: an event text, an RGBA frame notice or a texture notice.
struct SessionStreamItem {
    enum class Kind { Event = 0, Rgba = 1, Texture = 2 };
    Kind kind = Kind::Event;
    std::string text;
    int64_t display = 0;
    bool gpu = false;

    static SessionStreamItem event(std::string text) { return {Kind::Event, std::move(text), 0, false}; }
    static SessionStreamItem rgba(int64_t display) { return {Kind::Rgba, {}, display, false}; }
    static SessionStreamItem texture(int64_t display, bool gpu) { return {Kind::Texture, {}, display, gpu}; }
};

// A message value on the core's side, turned into a native QuillmarValue tree for posting and
// for synchronous results.
struct Value {
    using List = std::vector<Value>;
    std::variant<std::monostate, bool, int64_t, double, std::string, List, std::vector<int32_t>> v;

    static Value list(List items) { return Value{std::move(items)}; }
};

Value toValue();  // null, the payload of a void result
Value toValue(bool value);
Value toValue(int32_t value);
Value toValue(int64_t value);
Value toValue(uint64_t value);
Value toValue(double value);
Value toValue(const std::string& value);
Value toValue(const std::vector<std::string>& value);
Value toValue(const std::vector<int32_t>& value);
Value toValue(const SessionStreamItem& value);
template <class T>
Value toValue(const std::optional<T>& value) {
    return value ? toValue(*value) : Value{};
}

// A native value tree allocated by the core; freeNativeValue releases a tree made here.
QuillmarValue* makeNativeValue(const Value& value);
void freeNativeValue(QuillmarValue* value);

}  // namespace quillmar::core
