#pragma once

#include <ranges>
#include <utility>

#include <nlohmann/json.hpp>

// Objects of nlohmann's ordered_json built from members whose names are already unique (the
// entries of a map). ordered_json keeps its members in a vector, and its own insertion
// (operator[], emplace) first searches that vector for the name, so an object of N members built
// one member at a time costs N²/2 name comparisons. Appending skips that search.
namespace vorn_common::json_object {

// An object with one member per element of `members` (pairs of name and value), in their order.
// The caller guarantees that no name repeats: a repeated one would give the object two members
// of that name instead of one.
template <std::ranges::input_range R>
nlohmann::ordered_json from_unique_members(R&& members) {
    nlohmann::ordered_json::object_t object;
    if constexpr (std::ranges::sized_range<R>) object.reserve(std::ranges::size(members));
    for (auto&& [name, value] : members) object.emplace_back(name, value);
    return nlohmann::ordered_json(std::move(object));
}

}  // namespace vorn_common::json_object
