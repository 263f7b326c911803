#pragma once

namespace quillmar::core {

// The overload set of a std::visit: one callable per alternative, written as lambdas in place.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments from its initializers.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace quillmar::core
