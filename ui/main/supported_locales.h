#pragma once

#include <QString>

// The language a system locale settles on, among the ones the user interface is offered in
// (common::supportedLocales).
namespace quillmar::main {

// The supported locale of a system locale ("de_AT" → "de", "zh_HK" → "zh_CN"): the same
// language and country, else the first of the same language, else the first locale ("en_US").
QString resolveLocale(const QString& systemLocale);

}  // namespace quillmar::main
