#pragma once

#include <string>
#include <string_view>
#include <vector>

// The translation tables compiled into the core: an English table with readable text for every
// key the user interface passes, and other languages as far as they are translated. A key that a
// language lacks falls back to English; a key that no table has answers the key itself.
namespace quillmar::core::state {

struct Language {
    std::string code;  // "en", "de", ...
    std::string name;  // shown in the language list, in the language itself
};

class Translations {
  public:
    Translations();
    ~Translations();
    Translations(Translations&&) noexcept;
    Translations& operator=(Translations&&) noexcept;

    // The tables compiled into the core.
    static const Translations& builtIn();

    // A table from texts of "key<TAB>text" lines; blank lines and lines starting with "#" are
    // skipped, "\n" and "\t" in a text stand for a line break and a tab.
    void addLanguage(Language language, std::string_view table);

    // The language a call uses: the local option "lang" when it is set (neither "" nor
    // "default"), else `locale`.
    static std::string effectiveLanguage(std::string_view langOption, std::string_view locale);

    // The text of `key` in `language`, which may be a code ("de"), a locale ("de_DE", "de-DE",
    // "de_DE.UTF-8") or unknown (then English).
    std::string translate(std::string_view key, std::string_view language) const;

    // Whether the table of `language` itself (without the English fallback) has `key`.
    bool hasKey(std::string_view key, std::string_view language) const;

    // The JSON array of [code, name] pairs in the order of the language list.
    std::string languagesJson() const;
    const std::vector<Language>& languages() const { return m_languages; }

  private:
    struct Table;
    const Table* tableFor(std::string_view language) const;

    std::vector<Language> m_languages;
    std::vector<Table> m_tables;
};

}  // namespace quillmar::core::state
