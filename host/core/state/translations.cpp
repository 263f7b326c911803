/*
 * Parses tab-separated tables into one sorted map per language and looks texts up in them.
 * builtIn() fills one shared instance on first use through addLanguage, which appends to
 * m_languages and m_tables together, so an index means the same language in both. translate and
 * hasKey both find their table through tableFor; translate alone goes on to the "en" table and
 * then to the key itself.
 */
#include "host/core/state/translations.h"

#include <algorithm>
#include <cctype>
#include <map>

#include <nlohmann/json.hpp>

#include "host/core/state/translation_tables.h"

namespace quillmar::core::state {

struct Translations::Table {
    std::string code;
    // std::less<> lets find() take a string_view, so a lookup builds no std::string.
    std::map<std::string, std::string, std::less<>> texts;
};

// Defaulted here because Table is complete only in this file, and the vector of tables needs the
// full type to destroy or move its elements.
Translations::Translations() = default;
Translations::~Translations() = default;
Translations::Translations(Translations&&) noexcept = default;
Translations& Translations::operator=(Translations&&) noexcept = default;

namespace {

// A backslash before anything but n or t, or at the end of the text, stays as it is. A doubled
// backslash is no escape: two backslashes and an n give one backslash and a line break.
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

void Translations::addLanguage(Language language, std::string_view table) {
    Table parsed{language.code, {}};
    size_t start = 0;
    // A last line without a line break sets end to size() and start to size() + 1, which ends the
    // loop. When start equals size(), the line is empty and is skipped.
    while (start <= table.size()) {
        size_t end = table.find('\n', start);
        if (end == std::string_view::npos) end = table.size();
        auto line = table.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        // emplace keeps the first text when a key occurs twice. Only the first tab separates, so
        // later tabs belong to the text.
        parsed.texts.emplace(std::string(line.substr(0, tab)), unescape(line.substr(tab + 1)));
    }
    m_languages.push_back(std::move(language));
    m_tables.push_back(std::move(parsed));
}

const Translations& Translations::builtIn() {
    static const Translations tables = [] {
        Translations t;
        for (const auto& source : builtInTables())
            t.addLanguage(Language{std::string(source.code), std::string(source.name)}, source.table);
        return t;
    }();
    return tables;
}

std::string Translations::effectiveLanguage(std::string_view langOption, std::string_view locale) {
    if (!langOption.empty() && langOption != "default") return std::string(langOption);
    return std::string(locale);
}

// "de-AT.UTF-8" becomes "de-at.utf-8", then "de-at", then "de_at"; if no table has that code, the
// second pass tries "de". The pointer goes into m_tables, so a later addLanguage can leave it
// dangling.
const Translations::Table* Translations::tableFor(std::string_view language) const {
    auto wanted = lower(language);
    auto cut = wanted.find('.');
    if (cut != std::string::npos) wanted.resize(cut);
    std::replace(wanted.begin(), wanted.end(), '-', '_');
    // The full form first ("zh_tw"), then the language alone ("de" for "de_at").
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& table : m_tables)
            if (lower(table.code) == wanted) return &table;
        // Cuts at the first underscore, so "zh_hant_tw" goes straight to "zh" and "zh_hant" is not
        // tried.
        auto underscore = wanted.find('_');
        if (underscore == std::string::npos) break;
        wanted.resize(underscore);
    }
    return nullptr;
}

std::string Translations::translate(std::string_view key, std::string_view language) const {
    for (const Table* table : {tableFor(language), tableFor("en")}) {
        if (!table) continue;
        auto it = table->texts.find(key);
        if (it != table->texts.end()) return it->second;
    }
    return std::string(key);
}

bool Translations::hasKey(std::string_view key, std::string_view language) const {
    const Table* table = tableFor(language);
    return table && table->texts.find(key) != table->texts.end();
}

std::string Translations::languagesJson() const {
    auto list = nlohmann::json::array();
    for (const auto& language : m_languages) list.push_back({language.code, language.name});
    return list.dump();
}

}  // namespace quillmar::core::state
