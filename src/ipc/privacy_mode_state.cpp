/*
 * Converts a privacy mode state to and from a standalone JSON text, using the same kind that
 * places it inside larger messages.
 */
#include "src/ipc/privacy_mode_state.h"

#include "libs/vorn_common/src/json_text/text_reader.h"

namespace quillmar::ipc {

std::string privacy_mode_state_to_json(PrivacyModeState state) {
    std::string out;
    JsonWriter w(out);
    PrivacyModeStateKind::write(w, state);
    return out;
}

Result<PrivacyModeState> privacy_mode_state_from_json(std::string_view text) {
    json::TextReader reader(text);
    auto state = PrivacyModeStateKind::read(reader);
    if (!state) return state;
    // Reading stops after the first value, so finish() must also succeed before the state is
    // returned.
    if (auto s = reader.finish(); !s) return s.error();
    return state;
}

}  // namespace quillmar::ipc
