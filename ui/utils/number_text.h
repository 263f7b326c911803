#pragma once

#include <string>

namespace quillmar::utils {

// A floating-point number as log lines show it: the shortest text that reads back the same
// value, and whole values with one fractional digit (1280.0, 0.5, 1e+21).
std::string decimalText(double value);

}  // namespace quillmar::utils
