/*
 * Overloads GoogleTest's PrintTo for Qt types, in the global namespace because argument-dependent
 * lookup searches the namespace of the Qt classes.
 */
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt texts in tests.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// The texts "a" and "b" print as ["a", "b"], an empty list as [].
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    }
    *os << ']';
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
