#pragma once

#include <QString>

// The IP whitelist: addresses (IPv4 or IPv6, each with an optional prefix length) stored as one
// option text joined by ",".
namespace quillmar::common {

// An IPv4 address in dotted decimal without leading zeros with an optional prefix of 1 to 32, or
// an IPv6 address (eight groups, or groups around one "::") with an optional prefix of 1 to 128.
bool isValidWhitelistEntry(const QString& entry);

struct WhitelistCheck {
    bool ok = true;
    QString badEntry;  // the first entry that is neither form
    QString joined;    // the entries joined by ","; empty for an empty text
};

// Splits the text at every run of blanks, commas, semicolons and line breaks and checks each entry.
WhitelistCheck checkWhitelist(const QString& text);

// The text stored for an empty list: "," in a customised client, else the empty text.
QString whitelistStoredValue(const QString& joined, bool customClient);
// Whether a stored whitelist holds any address: neither the empty text nor ",".
bool whitelistNotEmpty(const QString& stored);
// The field's text for a stored value: one address per line, empty for the empty list.
QString whitelistShownText(const QString& stored, bool customClient);

}  // namespace quillmar::common
