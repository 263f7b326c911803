#include "ui/common/whitelist.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>

#include "ui/common/options.h"

namespace quillmar::common {

namespace {

// A guard, not a rule: no valid entry is longer (39 characters of IPv6 plus "/128"), so longer
// pieces are refused before any pattern runs. It changes no answer, since the system's parser
// below already keeps long texts away from the IPv6 pattern; it only saves the work on them.
constexpr qsizetype kMaxEntryLength = 43;

const QRegularExpression& ipv4Pattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]?|0)\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]?|0)\\."
        "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]?|0)\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]?|0)"
        "(\\/([1-9]|[1-2][0-9]|3[0-2])){0,1}$"));
    return pattern;
}

const QRegularExpression& ipv6Pattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(((?:[0-9A-Fa-f]{1,4}))*((?::[0-9A-Fa-f]{1,4}))*::((?:[0-9A-Fa-f]{1,4}))*((?::[0-9A-Fa-f]{1,4}))*|"
        "((?:[0-9A-Fa-f]{1,4}))((?::[0-9A-Fa-f]{1,4})){7})(\\/([1-9]|[1-9][0-9]|1[0-1][0-9]|12[0-8])){0,1}$"));
    return pattern;
}

// The pattern alone lets through groups of more than four digits ("12345::1"); the system's
// parser decides what an IPv6 address is. It runs before the pattern: what it refuses can never
// pass, and what it accepts (at most eight groups of four digits and one "::") the pattern
// answers without backtracking, whereas a hostile piece of hex digits and colons just under the
// length limit would keep the pattern busy for tens of milliseconds.
bool parsesAsIpv6(const QString& entry) {
    const QString address = entry.section(u'/', 0, 0);
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
}

}  // namespace

bool isValidWhitelistEntry(const QString& entry) {
    if (entry.size() > kMaxEntryLength) {
        return false;
    }
    if (ipv4Pattern().match(entry).hasMatch()) {
        return true;
    }
    return parsesAsIpv6(entry) && ipv6Pattern().match(entry).hasMatch();
}

WhitelistCheck checkWhitelist(const QString& text) {
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,;\\n]+"));
    WhitelistCheck check;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return check;
    }
    const QStringList entries = trimmed.split(kSeparators);
    for (const QString& entry : entries) {
        if (!isValidWhitelistEntry(entry)) {
            check.ok = false;
            check.badEntry = entry;
            return check;
        }
    }
    check.joined = entries.join(u',');
    return check;
}

QString whitelistStoredValue(const QString& joined, bool customClient) {
    return joined.isEmpty() ? defaultOptionWhitelist(customClient) : joined;
}

QString whitelistShownText(const QString& stored, bool customClient) {
    if (stored == defaultOptionWhitelist(customClient)) {
        return QString();
    }
    return stored.split(u',').join(u'\n');
}

bool whitelistNotEmpty(const QString& stored) { return !stored.isEmpty() && stored != QLatin1String(","); }

}  // namespace quillmar::common
