/*
 * Looks texts up through the core, taking composed error messages apart first and putting names in
 * afterwards.
 */
#include "ui/common/translate.h"

#include <QStringList>

namespace quillmar::common {

QString translate(ShellCore& core, const QString& locale, const QString& text) {
    const QString separator = QStringLiteral(": ");
    if (text.startsWith(QLatin1String("Failed to")) && text.contains(separator)) {
        QStringList pieces = text.split(separator);
        // A piece no longer contains the separator, so the recursion ends after one level: "Failed
        // to open: Disk full" needs two lookups.
        for (QString& piece : pieces) {
            piece = translate(core, locale, piece);
        }
        return pieces.join(separator);
    }
    return core.translate(text, locale);
}

// The name goes in after the lookup, so it is not translated itself, and every "{}" is replaced.
QString translateNamingApp(ShellCore& core, const QString& locale, const QString& key, const QString& appName) {
    return translate(core, locale, key).replace(QStringLiteral("{}"), appName);
}

}  // namespace quillmar::common
