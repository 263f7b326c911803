/*
 * Turns the core's tagged values into WireValue trees and gives their text forms for diagnostics.
 * copyFrom() hands the root to copyAt(), which recurses through arrays and copies texts and
 * integer lists into own storage. Malformed input yields nulls or empty values instead of an
 * error.
 */
#include "ui/generated_bridge/wire_value.h"

#include <QStringList>

namespace quillmar::bridge {
namespace {

WireValue copyAt(const QuillmarValue* value, int depth) {
    // The root has depth 0, so a value at depth 64 is still copied and one at depth 65 becomes
    // null.
    if (!value || depth > WireValue::kMaxDepth) return {};
    switch (value->type) {
        case QUILLMAR_VALUE_BOOL:
            return WireValue(value->value.as_bool);
        case QUILLMAR_VALUE_INT64:
            return WireValue(value->value.as_int64);
        case QUILLMAR_VALUE_DOUBLE:
            return WireValue(value->value.as_double);
        case QUILLMAR_VALUE_STRING: {
            const auto& s = value->value.as_string;
            // A string without bytes stays a text, so isText() holds and toText() does not throw.
            if (!s.ptr || s.len <= 0) return WireValue(QString());
            return WireValue(QString::fromUtf8(s.ptr, static_cast<qsizetype>(s.len)));
        }
        case QUILLMAR_VALUE_ARRAY: {
            WireValue::List list;
            const auto& a = value->value.as_array;
            if (a.values && a.len > 0) {
                list.reserve(static_cast<size_t>(a.len));
                // A null element pointer becomes a null item, so the later items keep their
                // positions.
                for (int64_t i = 0; i < a.len; ++i) list.push_back(copyAt(a.values[i], depth + 1));
            }
            return WireValue(std::move(list));
        }
        case QUILLMAR_VALUE_INT32_LIST: {
            const auto& l = value->value.as_int32_list;
            WireValue::Int32List list;
            if (l.values && l.len > 0) list.assign(l.values, l.values + l.len);
            return WireValue(std::move(list));
        }
        // A type tag without a case here is read as null.
        default:
            return {};
    }
}

}  // namespace

WireValue WireValue::copyFrom(const QuillmarValue* value) { return copyAt(value, 0); }

QString WireValue::typeName() const {
    // The numbers are positions in Storage, so reordering its alternatives means reordering these
    // cases.
    switch (m_value.index()) {
        case 0:
            return QStringLiteral("null");
        case 1:
            return QStringLiteral("bool");
        case 2:
            return QStringLiteral("int");
        case 3:
            return QStringLiteral("double");
        case 4:
            return QStringLiteral("String");
        case 5:
            return QStringLiteral("List");
        default:
            return QStringLiteral("Int32List");
    }
}

QString WireValue::toDisplayString() const {
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("null"); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(int64_t i) const { return QString::number(i); }
        // 17 significant digits are enough to tell any two doubles apart: 1.5 prints as 1.5, but
        // 0.1 as 0.10000000000000001.
        QString operator()(double d) const { return QString::number(d, 'g', 17); }
        QString operator()(const QString& s) const { return s; }
        QString operator()(const List& list) const {
            QStringList parts;
            for (const auto& item : list) parts << item.toDisplayString();
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        QString operator()(const Int32List& list) const {
            QStringList parts;
            for (int32_t item : list) parts << QString::number(item);
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
    };
    return std::visit(Visitor{}, m_value);
}

}  // namespace quillmar::bridge
