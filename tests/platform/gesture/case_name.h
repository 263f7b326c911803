#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quillmar::platform::gesture::testing {

// A test name made of a case's description.
inline std::string caseName(std::string_view description) {
    std::string name;
    for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace quillmar::platform::gesture::testing
