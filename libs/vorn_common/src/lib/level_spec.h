#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/log/log.h"

namespace vorn_common::lib {

// A parsed log level specification: "parts separated by ',', each a level or 'module=level',
// optionally followed by '/' and a text filter".
//
// A record passes when the directive of the longest module path that is the record's target or a
// "::"-bounded prefix of it allows its level (without a matching module, the last bare level
// applies, and Off when none was given) and, with a filter, when its message contains the filter.
struct LevelSpec {
    struct Directive {
        std::string module;
        log::Level level;
    };

    log::Level default_level = log::Level::Off;
    std::vector<Directive> modules;  // one entry per module; the last directive of a module wins
    std::string filter;              // empty: every message passes

    // The most verbose level any directive enables, for the facade's cheap gate.
    log::Level max_level() const;
    bool enabled(log::Level level, std::string_view target) const;
    bool message_passes(std::string_view message) const;
};

// Parses a specification; nullopt when any part is invalid (a word that is no level, an empty or
// malformed module name, a second '/', an empty specification), so the caller can reject it whole.
std::optional<LevelSpec> parse_level_spec(std::string_view text);

// The specification from the value of the log-level variable: the value when it is set and every
// part parses, otherwise "debug". Rejection is silent.
LevelSpec level_spec_or_debug(const char* value);

}  // namespace vorn_common::lib
