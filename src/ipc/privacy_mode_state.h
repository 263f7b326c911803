#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "src/ipc/tagged.h"
#include "src/privacy_mode/privacy_mode.h"

// The outcome of switching privacy mode off, as it travels inside `Data`: a tagged message of
// three unit variants, written {"t":"OffByPeer"}.
namespace quillmar::ipc {

using privacy_mode::PrivacyModeState;

using PrivacyModeStateMessage =
    std::variant<Tagged<"OffSucceeded", Unit>, Tagged<"OffByPeer", Unit>, Tagged<"OffUnknown", Unit>>;
template <>
inline constexpr std::string_view tagged_type_name<PrivacyModeStateMessage> = "PrivacyModeState";

struct PrivacyModeStateKind {
    using value_type = PrivacyModeState;

    static void write(JsonWriter& w, PrivacyModeState state) { write_tagged(w, message_of(state)); }
    template <class Src>
    static Result<PrivacyModeState> read(Src& src) {
        auto m = read_tagged<PrivacyModeStateMessage>(src);
        if (!m) return m.error();
        return static_cast<PrivacyModeState>(m->index());
    }

  private:
    static PrivacyModeStateMessage message_of(PrivacyModeState state) {
        switch (state) {
            case PrivacyModeState::OffSucceeded:
                return PrivacyModeStateMessage{std::in_place_index<0>};
            case PrivacyModeState::OffByPeer:
                return PrivacyModeStateMessage{std::in_place_index<1>};
            case PrivacyModeState::OffUnknown:
                break;
        }
        return PrivacyModeStateMessage{std::in_place_index<2>};
    }
};

// The JSON text of one state, and the state of one JSON text (whitespace may surround it).
std::string privacy_mode_state_to_json(PrivacyModeState state);
Result<PrivacyModeState> privacy_mode_state_from_json(std::string_view text);

}  // namespace quillmar::ipc
