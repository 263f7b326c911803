#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::server {

using Uuid = std::array<uint8_t, 16>;

struct SwitchSidesEntry {
    std::chrono::steady_clock::time_point time;
    Uuid uuid;
};

// Records a switch-sides request: the entry of `id` becomes (now, uuid), replacing an earlier one.
void insert_switch_sides_uuid(std::string_view id, const Uuid& uuid);

// The entry recorded for `id`.
std::optional<SwitchSidesEntry> find_switch_sides_uuid(std::string_view id);

}  // namespace quillmar::server
