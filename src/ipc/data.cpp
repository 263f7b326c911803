/*
 * Hands messages to the generic tagged codec and adds what belongs to `Data` alone: one whole
 * message per text, and name lookup with an error for unknown names.
 */
#include "src/ipc/data.h"

#include "libs/vorn_common/src/json_text/text_reader.h"

namespace quillmar::ipc {

std::string data_to_json(const Data& message) {
    std::string out;
    out.reserve(128);
    JsonWriter w(out);
    write_tagged(w, message);
    return out;
}

Result<Data> data_from_json(std::string_view text) {
    json::TextReader reader(text);
    auto message = read_tagged<Data>(reader);
    if (!message) return message;
    // Without this check, text left after a valid message would pass unnoticed.
    if (auto s = reader.finish(); !s) return s.error();
    return message;
}

Result<size_t> data_variant_from_name(std::string_view name) {
    if (auto index = detail::variant_index_of<Data>(name)) return *index;
    return json::unknown_variant_error(name, data_variant_names);
}

}  // namespace quillmar::ipc
