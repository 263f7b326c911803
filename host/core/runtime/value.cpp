/*
 * Turns C++ results into Value variants and those into heap-allocated native trees. The toValue
 * overloads pick the message form, makeNativeValue copies it node by node, and freeNativeValue
 * walks the same shape to delete it. The copy shares nothing with its source, so the Value may go
 * away first. Each allocation in the one needs its matching delete in the other.
 */
#include "host/core/runtime/value.h"

#include <cstring>

namespace quillmar::core {

std::string SessionId::text() const {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen goes before bytes 4, 6, 8 and 10: 32 digits and 4 hyphens make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

Value toValue() { return Value{}; }
Value toValue(bool value) { return Value{value}; }
Value toValue(int32_t value) { return Value{int64_t{value}}; }
Value toValue(int64_t value) { return Value{value}; }
// The variant has no unsigned type, so values from 2^63 up turn negative: 2^64 - 1 becomes -1.
Value toValue(uint64_t value) { return Value{static_cast<int64_t>(value)}; }
Value toValue(double value) { return Value{value}; }
Value toValue(const std::string& value) { return Value{value}; }

Value toValue(const std::vector<std::string>& value) {
    Value::List list;
    list.reserve(value.size());
    for (const auto& item : value) list.push_back(Value{item});
    return Value::list(std::move(list));
}

Value toValue(const std::vector<int32_t>& value) { return Value{value}; }

Value toValue(const SessionStreamItem& value) {
    // The first element tells the kinds apart: a texture on display 1 with gpu set becomes [2, 1,
    // true].
    switch (value.kind) {
        case SessionStreamItem::Kind::Event:
            return Value::list({Value{int64_t{0}}, Value{value.text}});
        case SessionStreamItem::Kind::Rgba:
            return Value::list({Value{int64_t{1}}, Value{value.display}});
        case SessionStreamItem::Kind::Texture:
            return Value::list({Value{int64_t{2}}, Value{value.display}, Value{value.gpu}});
    }
    return Value{};
}

QuillmarValue* makeNativeValue(const Value& value) {
    auto* out = new QuillmarValue{};
    struct Visitor {
        QuillmarValue* out;
        void operator()(std::monostate) const { out->type = QUILLMAR_VALUE_NULL; }
        void operator()(bool b) const {
            out->type = QUILLMAR_VALUE_BOOL;
            out->value.as_bool = b;
        }
        void operator()(int64_t i) const {
            out->type = QUILLMAR_VALUE_INT64;
            out->value.as_int64 = i;
        }
        void operator()(double d) const {
            out->type = QUILLMAR_VALUE_DOUBLE;
            out->value.as_double = d;
        }
        void operator()(const std::string& s) const {
            out->type = QUILLMAR_VALUE_STRING;
            // len leaves out the terminator but counts zero bytes inside the text, so it, not a
            // scan for the terminator, gives the true size.
            char* text = new char[s.size() + 1];
            std::memcpy(text, s.data(), s.size());
            text[s.size()] = '\0';
            out->value.as_string.ptr = text;
            out->value.as_string.len = static_cast<int64_t>(s.size());
        }
        void operator()(const Value::List& list) const {
            out->type = QUILLMAR_VALUE_ARRAY;
            // An empty list still gets one slot, so values is not null; the slot is left unset,
            // and len 0 keeps the free loop off it.
            auto** items = new QuillmarValue*[list.size() ? list.size() : 1];
            for (size_t i = 0; i < list.size(); ++i) items[i] = makeNativeValue(list[i]);
            out->value.as_array.values = items;
            out->value.as_array.len = static_cast<int64_t>(list.size());
        }
        void operator()(const std::vector<int32_t>& list) const {
            out->type = QUILLMAR_VALUE_INT32_LIST;
            auto* items = new int32_t[list.size() ? list.size() : 1];
            // data() of an empty vector may be null, which memcpy must not be given even for zero
            // bytes.
            if (!list.empty()) std::memcpy(items, list.data(), list.size() * sizeof(int32_t));
            out->value.as_int32_list.values = items;
            out->value.as_int32_list.len = static_cast<int64_t>(list.size());
        }
    };
    std::visit(Visitor{out}, value.v);
    return out;
}

void freeNativeValue(QuillmarValue* value) {
    if (!value) return;
    switch (value->type) {
        case QUILLMAR_VALUE_STRING:
            delete[] value->value.as_string.ptr;
            break;
        case QUILLMAR_VALUE_ARRAY:
            for (int64_t i = 0; i < value->value.as_array.len; ++i) freeNativeValue(value->value.as_array.values[i]);
            delete[] value->value.as_array.values;
            break;
        case QUILLMAR_VALUE_INT32_LIST:
            delete[] value->value.as_int32_list.values;
            break;
        // Null, bool, int64 and double nodes own nothing beyond the node itself.
        default:
            break;
    }
    delete value;
}

}  // namespace quillmar::core
