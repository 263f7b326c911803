#include "src/ipc/json_writer.h"

#include <nlohmann/json.hpp>

namespace quillmar::ipc {

void JsonWriter::append_string(std::string_view s) {
    // Plain text needs no escaping: the common case, copied as it stands.
    bool plain = true;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out_ += '"';
        out_ += s;
        out_ += '"';
        return;
    }
    out_ += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quillmar::ipc
