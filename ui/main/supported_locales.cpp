/*
 * Picks a supported locale for a system locale in two passes over the list, exact match first and
 * language alone second, so list order decides between countries.
 */
#include "ui/main/supported_locales.h"

#include <QStringList>

#include "ui/common/common_utils.h"

namespace quillmar::main {

namespace {

QString languageOf(const QString& locale) { return locale.section(u'_', 0, 0).section(u'-', 0, 0).toLower(); }

}  // namespace

QString resolveLocale(const QString& systemLocale) {
    using common::supportedLocales;
    // "de-AT.UTF-8" becomes "de_AT": the encoding is cut off and the separator unified before
    // comparing.
    const QString wanted = QString(systemLocale).replace(u'-', u'_').section(u'.', 0, 0);
    for (const QString& locale : supportedLocales()) {
        if (locale.compare(wanted, Qt::CaseInsensitive) == 0) {
            return locale;
        }
    }
    const QString language = languageOf(wanted);
    for (const QString& locale : supportedLocales()) {
        if (languageOf(locale) == language) {
            return locale;
        }
    }
    // Needs a list that is not empty.
    return supportedLocales().front();
}

}  // namespace quillmar::main
