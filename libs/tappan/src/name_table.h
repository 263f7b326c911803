#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// Lookups over the name tables of enumerations whose values run from 0 in declaration order.
namespace tappan::name_table {

// The value whose exact name is `name`, or none.
template <class E, std::size_t N>
constexpr std::optional<E> find(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// Every value, in declaration order.
template <class E, std::size_t N>
constexpr std::array<E, N> all_values() {
    std::array<E, N> values{};
    for (std::size_t i = 0; i < N; ++i) values[i] = static_cast<E>(i);
    return values;
}

}  // namespace tappan::name_table
