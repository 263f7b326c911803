#pragma once

namespace quillmar::core {

// The overload set of a std::visit: one callable per alternative, written as lambdas in place.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace quillmar::core
