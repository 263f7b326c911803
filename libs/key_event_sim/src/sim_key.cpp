#include "libs/key_event_sim/src/sim_key.h"

#include <type_traits>

namespace key_event_sim {
namespace {

// The codes below 0x7F that the platform leaves without a key.
constexpr bool is_undefined_code(uint16_t code) {
    return code == 0x34 || code == 0x42 || code == 0x44 || code == 0x46 || code == 0x4D || code == 0x6C || code == 0x70;
}

constexpr std::array<MacKey, mac_key_count> make_all_mac_keys() {
    std::array<MacKey, mac_key_count> keys{};
    std::size_t n = 0;
    for (uint16_t code = 0; code <= 0x7E; ++code)
        if (!is_undefined_code(code)) keys[n++] = static_cast<MacKey>(code);
    return keys;
}

constexpr std::array<MacKey, mac_key_count> mac_keys = make_all_mac_keys();

}  // namespace

const std::array<MacKey, mac_key_count>& all_mac_keys() { return mac_keys; }

std::optional<uint16_t> sim_key_to_mac_keycode(const SimKey& key) {
    return std::visit(
        [](const auto& k) -> std::optional<uint16_t> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, MacKey>) {
                return static_cast<uint16_t>(k);
            } else if constexpr (std::is_same_v<K, CodelessKey>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Numbered>) {
                return static_cast<uint16_t>(k.number & 0xFFFF);
            } else {
                if (k.kind != raw_kind_mac_keycode) return std::nullopt;
                return k.code;
            }
        },
        key);
}

}  // namespace key_event_sim
