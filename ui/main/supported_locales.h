#pragma once

#include <QString>
#include <QStringList>

// The languages the user interface is offered in, and the one a system locale settles on.
namespace quillmar::main {

// "en_US", "zh_CN", "zh_TW", "zh_SG", "fr", "de" ... in their order (43 entries).
const QStringList& supportedLocales();

// The supported locale of a system locale ("de_AT" → "de", "zh_HK" → "zh_CN"): the same
// language and country, else the first of the same language, else the first locale ("en_US").
QString resolveLocale(const QString& systemLocale);

}  // namespace quillmar::main
