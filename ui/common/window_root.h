#pragma once

#include <QWidget>

#include "ui/utils/ui_instance.h"

namespace quillmar::common {

// The window's root widget, the views' side of `UiInstance::root()`; null before a root was
// attached and after it went.
inline QWidget* rootWidget(const UiInstance& instance) { return qobject_cast<QWidget*>(instance.root()); }

}  // namespace quillmar::common
