#pragma once

#include <string>
#include <string_view>

namespace quillmar::ui_interface {

// The value of `key` in the interface's option cache, the empty text when absent. The cache is the
// merged option map as it was at the first call; later changes do not reach it.
std::string get_interface_option(std::string_view key);

// Drops the cache, so the next get_interface_option fills it again. The service never calls it;
// tests do, so that each starts with the cache a fresh process has.
void reset_interface_option_cache();

}  // namespace quillmar::ui_interface
