/*
 * Validates an encoded protocol-buffer message against its descriptor and produces new bytes only
 * when something has to go. check_message works in two passes: scan_message walks the fields,
 * calls check_message again for nested messages and records offsets in a Scan; rewrite_message
 * then walks the same bytes and copies what is kept. Nested messages are finished before their
 * parent, which only splices in their new content. Offsets are relative to the message scanned, so
 * bytes, descriptor and Scan have to stay together.
 */
#include "libs/vorn_common/src/protos/wire_check.h"

#include <limits>
#include <vector>

#include "libs/vorn_common/src/json_text/json_text.h"

namespace vorn_common::protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

enum WireType : uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kLengthDelimited = 2,
    kStartGroup = 3,
    kEndGroup = 4,
    kFixed32 = 5
};

// Nested groups deeper than this are refused rather than followed.
constexpr int kMaxDepth = 64;

std::string_view as_text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Error refused() { return make_error(ErrorKind::InvalidData, ""); }

// Forward-only cursor over bytes it does not own, so the underlying buffer must outlive it. at_
// stays at or below bytes_.size(), which keeps the subtraction in skip from wrapping around.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool done() const { return at_ == bytes_.size(); }
    size_t position() const { return at_; }

    // Collects seven bits per byte, lowest group first, until a byte without the top bit: 0xAC
    // 0x02 gives 44 + (2 << 7) = 300. On failure the cursor has moved and value may be partial.
    bool varint(uint64_t& value) {
        value = 0;
        for (int i = 0; i < 10; ++i) {
            if (at_ == bytes_.size()) {
                return false;
            }
            const uint8_t byte = bytes_[at_++];
            // Nine bytes already fill bits 0 to 62, so the tenth can add only bit 63; anything
            // larger would be shifted out of the 64-bit value.
            if (i == 9 && byte > 1) {
                return false;
            }
            value |= uint64_t{byte & 0x7fu} << (7 * i);
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }

    bool skip(uint64_t count) {
        // Comparing with the bytes left, not computing at_ + count, keeps a huge count from
        // overflowing the sum.
        if (count > bytes_.size() - at_) {
            return false;
        }
        at_ += static_cast<size_t>(count);
        return true;
    }

    std::span<const uint8_t> slice(size_t from, size_t to) const { return bytes_.subspan(from, to - from); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// The low three bits of a tag are the wire type and the rest the field number: 0x0A is field 1,
// length-delimited. With the tag held to 32 bits, a field number fits 29 bits and so the int cast
// in known_field.
bool read_tag(Reader& reader, uint32_t& field, uint32_t& wire_type) {
    uint64_t tag = 0;
    if (!reader.varint(tag) || tag > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    field = static_cast<uint32_t>(tag >> 3);
    wire_type = static_cast<uint32_t>(tag & 7);
    return field != 0 && wire_type != 6 && wire_type != 7;
}

bool skip_value(Reader& reader, uint32_t field, uint32_t wire_type, int depth);

// Skips a group's content up to its matching end-group tag.
bool skip_group(Reader& reader, uint32_t group_field, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    for (;;) {
        uint32_t field = 0;
        uint32_t wire_type = 0;
        if (reader.done() || !read_tag(reader, field, wire_type)) {
            return false;
        }
        if (wire_type == kEndGroup) {
            // The end tag must name the group that was opened; another number means the nesting is
            // broken.
            return field == group_field;
        }
        if (!skip_value(reader, field, wire_type, depth)) {
            return false;
        }
    }
}

// Moves past one value whose tag has just been read, checking bounds and group nesting but not
// content. An end-group tag has no value and falls to the default; skip_group deals with it before
// calling here.
bool skip_value(Reader& reader, uint32_t field, uint32_t wire_type, int depth) {
    uint64_t value = 0;
    switch (wire_type) {
        case kVarint:
            return reader.varint(value);
        case kFixed64:
            return reader.skip(8);
        case kLengthDelimited:
            return reader.varint(value) && reader.skip(value);
        case kStartGroup:
            return skip_group(reader, field, depth + 1);
        case kFixed32:
            return reader.skip(4);
        default:
            return false;
    }
}

uint32_t expected_wire_type(const FieldDescriptor& field) {
    switch (field.type()) {
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_BYTES:
        case FieldDescriptor::TYPE_MESSAGE:
            return kLengthDelimited;
        case FieldDescriptor::TYPE_FIXED64:
        case FieldDescriptor::TYPE_SFIXED64:
        case FieldDescriptor::TYPE_DOUBLE:
            return kFixed64;
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32:
        case FieldDescriptor::TYPE_FLOAT:
            return kFixed32;
        case FieldDescriptor::TYPE_GROUP:
            return kStartGroup;
        default:
            return kVarint;
    }
}

void append_varint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void append_bytes(std::string& out, std::span<const uint8_t> bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const FieldDescriptor* known_field(const Descriptor& descriptor, uint32_t number, uint32_t wire_type) {
    const FieldDescriptor* field = descriptor.FindFieldByNumber(static_cast<int>(number));
    // A known number on another wire type is an unrecognised field.
    return field != nullptr && expected_wire_type(*field) == wire_type ? field : nullptr;
}

bool is_singular_message(const FieldDescriptor* field) {
    return field != nullptr && field->type() == FieldDescriptor::TYPE_MESSAGE && !field->is_repeated();
}

// What the checking pass learnt about one message: whether it must be rewritten, where the last
// occurrence of each singular message field begins, and the rewritten content of nested messages
// that are kept.
struct Scan {
    bool changed = false;
    // Offsets here and in rewrites are those of a field's tag, not of its content; both passes
    // measure them from the start of the same message.
    std::vector<std::pair<const FieldDescriptor*, size_t>> last;
    std::vector<std::pair<size_t, std::string>> rewrites;

    size_t* last_of(const FieldDescriptor* field) {
        for (auto& [f, begin] : last) {
            if (f == field) return &begin;
        }
        return nullptr;
    }
    void forget_rewrite(size_t begin) {
        std::erase_if(rewrites, [begin](const auto& r) { return r.first == begin; });
    }
    const std::string* rewrite_at(size_t begin) const {
        for (const auto& [b, content] : rewrites) {
            if (b == begin) return &content;
        }
        return nullptr;
    }
};

Result<std::optional<std::string>> check_message(std::span<const uint8_t> bytes, const Descriptor& descriptor,
                                                 int depth);

// The checking pass: validates every field, recursing into nested messages once.
Result<Scan> scan_message(std::span<const uint8_t> bytes, const Descriptor& descriptor, int depth) {
    Reader reader(bytes);
    Scan scan;
    while (!reader.done()) {
        const size_t begin = reader.position();
        uint32_t number = 0;
        uint32_t wire_type = 0;
        if (!read_tag(reader, number, wire_type) || wire_type == kEndGroup) {
            return refused();
        }
        // Tested before the descriptor lookup, so a group goes even when its number is a known
        // field.
        if (wire_type == kStartGroup) {
            if (!skip_group(reader, number, depth + 1)) {
                return refused();
            }
            scan.changed = true;  // groups are skipped, not kept
            continue;
        }
        const FieldDescriptor* field = known_field(descriptor, number, wire_type);
        if (field == nullptr) {
            // An unrecognised field is only checked for bounds and stays in the message.
            if (!skip_value(reader, number, wire_type, depth)) {
                return refused();
            }
            continue;
        }
        if (wire_type == kVarint) {
            uint64_t value = 0;
            if (!reader.varint(value)) {
                return refused();
            }
            const auto signed_value = static_cast<int64_t>(value);
            // A negative int32 is sign-extended to 64 bits on the wire, so -1 passes, while
            // 2147483648 or a five-byte 0xFFFFFFFF, read as 4294967295, is refused.
            if (field->type() == FieldDescriptor::TYPE_INT32 && (signed_value < std::numeric_limits<int32_t>::min() ||
                                                                 signed_value > std::numeric_limits<int32_t>::max())) {
                return refused();
            }
            continue;
        }
        if (wire_type != kLengthDelimited) {
            if (!skip_value(reader, number, wire_type, depth)) {
                return refused();
            }
            continue;
        }
        uint64_t length = 0;
        if (!reader.varint(length)) {
            return refused();
        }
        const size_t content_begin = reader.position();
        if (!reader.skip(length)) {
            return refused();
        }
        const auto content = reader.slice(content_begin, reader.position());
        if (field->type() == FieldDescriptor::TYPE_STRING && !json_text::is_valid_utf8(as_text(content))) {
            return refused();
        }
        if (field->type() != FieldDescriptor::TYPE_MESSAGE) {
            continue;
        }
        // Runs for each occurrence, including one that a later occurrence will replace, so invalid
        // content is refused even where it would have been dropped.
        auto nested = check_message(content, *field->message_type(), depth + 1);
        if (!nested) {
            return nested.error();
        }
        if (is_singular_message(field)) {
            if (size_t* previous = scan.last_of(field)) {
                scan.forget_rewrite(*previous);
                *previous = begin;
                scan.changed = true;  // the earlier occurrence is dropped
            } else {
                scan.last.emplace_back(field, begin);
            }
        }
        // A changed child needs a new length prefix in its parent, so the change travels up to the
        // outermost message.
        if (*nested) {
            scan.rewrites.emplace_back(begin, std::move(**nested));
            scan.changed = true;
        }
    }
    return scan;
}

// The writing pass, run only when the checking pass found something to drop or rewrite.
std::string rewrite_message(std::span<const uint8_t> bytes, const Descriptor& descriptor, Scan& scan) {
    Reader reader(bytes);
    std::string out;
    // Dropping fields and shortening nested content cannot make the message longer, so this one
    // reservation suffices.
    out.reserve(bytes.size());
    while (!reader.done()) {
        const size_t begin = reader.position();
        uint32_t number = 0;
        uint32_t wire_type = 0;
        read_tag(reader, number, wire_type);  // validated by the checking pass
        const size_t tag_end = reader.position();
        // Counting from 0 never exceeds the depth the checking pass used, so nothing accepted
        // there can fail here.
        skip_value(reader, number, wire_type, 0);
        if (wire_type == kStartGroup) {
            continue;
        }
        const FieldDescriptor* field = known_field(descriptor, number, wire_type);
        // scan_message recorded an offset for each singular message field it met, so last_of is
        // not null here. With occurrences at offsets 0 and 12, the recorded offset is 12 and the
        // one at 0 is skipped.
        if (is_singular_message(field) && *scan.last_of(field) != begin) {
            continue;
        }
        if (const std::string* content = scan.rewrite_at(begin)) {
            append_bytes(out, reader.slice(begin, tag_end));
            append_varint(out, content->size());
            out += *content;
        } else {
            append_bytes(out, reader.slice(begin, reader.position()));
        }
    }
    return out;
}

Result<std::optional<std::string>> check_message(std::span<const uint8_t> bytes, const Descriptor& descriptor,
                                                 int depth) {
    // Messages and groups share this count: the outermost message is level 0, level 64 is still
    // accepted and 65 is refused.
    if (depth > kMaxDepth) {
        return refused();
    }
    auto scan = scan_message(bytes, descriptor, depth);
    if (!scan) {
        return scan.error();
    }
    if (!scan->changed) {
        return std::optional<std::string>();
    }
    // The string may be empty, for instance when the message held only a group; that differs from
    // nullopt, which tells the caller to use the input.
    return std::optional<std::string>(rewrite_message(bytes, descriptor, *scan));
}

}  // namespace

Result<std::optional<std::string>> check_wire(std::span<const uint8_t> bytes, const Descriptor& descriptor) {
    return check_message(bytes, descriptor, 0);
}

}  // namespace vorn_common::protos
