#include "ui/main/supported_locales.h"

#include <QStringList>

namespace quillmar::main {

namespace {

QString languageOf(const QString& locale) { return locale.section(u'_', 0, 0).section(u'-', 0, 0).toLower(); }

}  // namespace

const QStringList& supportedLocales() {
    static const QStringList kLocales = {
        QStringLiteral("en_US"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("zh_SG"),
        QStringLiteral("fr"),    QStringLiteral("de"),    QStringLiteral("it"),    QStringLiteral("ja"),
        QStringLiteral("cs"),    QStringLiteral("pl"),    QStringLiteral("ko"),    QStringLiteral("hu"),
        QStringLiteral("pt"),    QStringLiteral("ru"),    QStringLiteral("sk"),    QStringLiteral("id"),
        QStringLiteral("da"),    QStringLiteral("eo"),    QStringLiteral("tr"),    QStringLiteral("kz"),
        QStringLiteral("es"),    QStringLiteral("nl"),    QStringLiteral("nb"),    QStringLiteral("et"),
        QStringLiteral("eu"),    QStringLiteral("bg"),    QStringLiteral("be"),    QStringLiteral("vn"),
        QStringLiteral("uk"),    QStringLiteral("fa"),    QStringLiteral("ca"),    QStringLiteral("el"),
        QStringLiteral("sv"),    QStringLiteral("sq"),    QStringLiteral("sr"),    QStringLiteral("th"),
        QStringLiteral("sl"),    QStringLiteral("ro"),    QStringLiteral("lt"),    QStringLiteral("lv"),
        QStringLiteral("ar"),    QStringLiteral("he"),    QStringLiteral("hr"),
    };
    return kLocales;
}

QString resolveLocale(const QString& systemLocale) {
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
    return supportedLocales().front();
}

}  // namespace quillmar::main
