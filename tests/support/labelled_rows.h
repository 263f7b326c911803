#pragma once

#include <ostream>

// gtest prints a row of a table of cases by its label. A test file takes this in with
// `using ::quillmar::testing::PrintTo;` in the namespace of its rows, where gtest looks for it.
namespace quillmar::testing {

template <class Row>
requires requires(const Row& row) { row.label; }
void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

}  // namespace quillmar::testing
