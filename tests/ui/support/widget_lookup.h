#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

namespace quillmar::testing {

// The widgets below `parent` with this object name and of exactly this type (by dynamic_cast, as
// several view classes have no meta-object of their own), in the order Qt finds them.
template <class T>
QList<T*> widgetsNamed(const QObject* parent, const QString& name) {
    QList<T*> found;
    for (QWidget* widget : parent->findChildren<QWidget*>(name)) {
        if (auto* typed = dynamic_cast<T*>(widget)) {
            found << typed;
        }
    }
    return found;
}

// The first of them, or null.
template <class T>
T* widgetNamed(const QObject* parent, const QString& name) {
    const QList<T*> found = widgetsNamed<T>(parent, name);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace quillmar::testing
