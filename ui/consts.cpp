/*
 * Keeps texts from wrapping at blanks, working on a copy.
 */
#include "ui/consts.h"

namespace quillmar::consts {

QString nonBreaking(const QString& text) {
    QString result = text;
    return result.replace(QChar(u' '), QChar(0x00A0));
}

}  // namespace quillmar::consts
