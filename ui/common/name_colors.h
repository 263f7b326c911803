#pragma once

#include <QList>
#include <QString>

// Stable colours derived from names: avatars of peers and users, and address-book tags.
namespace quillmar::common {

// ARGB colour from a 31-multiplier hash of the UTF-16 code units: the hash's low 24 bits are
// red, green and blue, with the top bit of green cleared. "abc" gives 0xFF017862.
quint32 str2color(const QString& text, quint32 alpha = 255);

// Colour of an address-book tag: a palette name ("red", "pink", ...) or "yellow" in any letter
// case gives that colour; any other name a palette colour picked by the sum of its code units,
// moved to the first palette colour not in `existing` when that one is taken.
quint32 str2color2(const QString& name, const QList<quint32>& existing = {});

}  // namespace quillmar::common
