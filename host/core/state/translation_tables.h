#pragma once

#include <span>
#include <string_view>

namespace quillmar::core::state {

// One compiled-in table: the language's code, its name in the list, and "key<TAB>text" lines.
struct TranslationSource {
    std::string_view code;
    std::string_view name;
    std::string_view table;
};

// English first: it is the fallback of every other table.
std::span<const TranslationSource> builtInTables();

}  // namespace quillmar::core::state
