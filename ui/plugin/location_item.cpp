#include "ui/plugin/location_item.h"

#include <QWidget>

namespace quillmar::plugin {

QWidget* LocationItem::createLocationItem(const QString&, model::FFI&) {
    auto* item = new QWidget;
    item->setObjectName(QStringLiteral("pluginLocationItem"));
    item->setFixedHeight(0);
    return item;
}

}  // namespace quillmar::plugin
