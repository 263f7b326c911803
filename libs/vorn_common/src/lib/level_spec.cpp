/*
 * Parses a log level specification and answers, per record, whether it passes. Parsing cuts the
 * text filter off first, then reads the comma-separated directives into a default level and one
 * entry per module; one bad part rejects the whole text. A parsed specification is queried in two
 * steps, because level and target are known before the message text is looked at: enabled first,
 * message_passes second. Comparisons of levels rely on the enum's numbers growing with verbosity.
 */
#include "libs/vorn_common/src/lib/level_spec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vorn_common::lib {
namespace {

using log::Level;

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::optional<Level> parse_level(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, Level>, 6> names{{
        {"off", Level::Off},
        {"error", Level::Error},
        {"warn", Level::Warn},
        {"info", Level::Info},
        {"debug", Level::Debug},
        {"trace", Level::Trace},
    }};
    for (const auto& [name, level] : names)
        if (iequals(word, name)) return level;
    return std::nullopt;
}

// Module paths are identifiers joined by "::", as the targets of records are.
bool valid_module(std::string_view m) {
    if (m.empty()) return false;
    size_t i = 0;
    // Each round reads one identifier and then either ends or steps over a "::". For "a::b" i goes
    // 1, 3, 4 and the end is reached after an identifier; for "a::" the third position has no
    // identifier, so the path is refused.
    while (true) {
        const size_t start = i;
        while (i < m.size() && (std::isalnum(static_cast<unsigned char>(m[i])) || m[i] == '_')) ++i;
        if (i == start) return false;
        if (i == m.size()) return true;
        if (m.compare(i, 2, "::") != 0) return false;
        i += 2;
    }
}

// A plain prefix test is not enough: module "a::b" covers the targets "a::b" and "a::b::c" but
// must not cover "a::bc", so the text after the prefix has to be empty or start with "::".
bool module_matches(std::string_view module, std::string_view target) {
    if (target.size() < module.size() || target.compare(0, module.size(), module) != 0) return false;
    return target.size() == module.size() || target.compare(module.size(), 2, "::") == 0;
}

}  // namespace

Level LevelSpec::max_level() const {
    // Starting from the default matters when it is more verbose than the modules: "debug,net=warn"
    // gives Debug, "warn,net=trace" gives Trace.
    Level max = default_level;
    for (const auto& d : modules)
        if (static_cast<int>(d.level) > static_cast<int>(max)) max = d.level;
    return max;
}

bool LevelSpec::enabled(Level level, std::string_view target) const {
    // Off is 0 and would compare as allowed under any level, so a record of that level is refused
    // up front.
    if (level == Level::Off) return false;
    const Directive* best = nullptr;
    for (const auto& d : modules)
        if (module_matches(d.module, target) && (!best || d.module.size() > best->module.size())) best = &d;
    // The best module's level replaces the default in both directions, so "debug,net=off" silences
    // net while the rest stays at Debug.
    const Level allowed = best ? best->level : default_level;
    return static_cast<int>(level) <= static_cast<int>(allowed);
}

bool LevelSpec::message_passes(std::string_view message) const {
    return filter.empty() || message.find(filter) != std::string_view::npos;
}

std::optional<LevelSpec> parse_level_spec(std::string_view text) {
    LevelSpec spec;
    std::string_view directives = text;
    // The filter is split off before the commas are looked at, so it may itself contain ',' and
    // '=' and keeps its spaces.
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        if (text.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
        directives = text.substr(0, slash);
        spec.filter = std::string(text.substr(slash + 1));
    }
    bool any = false;
    size_t pos = 0;
    while (pos <= directives.size()) {
        // A missing comma is clamped to the end of the text, so the last part is handled like the
        // others. For "info" comma is 4 and pos becomes 5, which ends the loop.
        const size_t comma = std::min(directives.find(',', pos), directives.size());
        const std::string_view part = trim(directives.substr(pos, comma - pos));
        pos = comma + 1;
        if (part.empty()) continue;  // "info," and ",info" carry no extra directive
        any = true;
        // The split is at the first '='. In "a=b=info" the level word is therefore "b=info", which
        // is no level, and the specification is rejected.
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            const auto level = parse_level(part);
            if (!level) return std::nullopt;
            spec.default_level = *level;
            continue;
        }
        const std::string_view module = trim(part.substr(0, eq));
        const auto level = parse_level(trim(part.substr(eq + 1)));
        if (!valid_module(module) || !level) return std::nullopt;
        auto same = std::find_if(spec.modules.begin(), spec.modules.end(),
                                 [&](const LevelSpec::Directive& d) { return d.module == module; });
        // Overwriting keeps one entry per module, so the search for the longest match in enabled
        // never meets two candidates of equal length.
        if (same != spec.modules.end())
            same->level = *level;
        else
            spec.modules.push_back({std::string(module), *level});
    }
    if (!any && spec.filter.empty()) return std::nullopt;
    if (!any) spec.default_level = Level::Error;  // "/text" alone: errors whose message holds the text
    return spec;
}

LevelSpec level_spec_or_debug(const char* value) {
    if (value) {
        if (auto spec = parse_level_spec(value)) return *std::move(spec);
    }
    // "debug" is a valid bare level, so this result holds a value and can be dereferenced
    // unchecked.
    return *parse_level_spec("debug");
}

}  // namespace vorn_common::lib
