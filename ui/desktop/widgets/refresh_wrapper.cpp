/*
 * Holds a window's content in a margin-free column and lets widgets below find it through their
 * parent chain. The builder runs once, in the constructor; rebuild does not call it again but asks
 * the window's shell to reload.
 */
#include "ui/desktop/widgets/refresh_wrapper.h"

#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"

namespace quillmar::desktop {

RefreshWrapper::RefreshWrapper(const std::function<QWidget*(QWidget* wrapper)>& builder, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("refreshWrapper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (QWidget* content = builder ? builder(this) : nullptr) {
        column->addWidget(content);
    }
}

RefreshWrapper* RefreshWrapper::of(const QWidget* widget) {
    // The search starts at the widget itself, so a wrapper finds itself; null goes straight to the
    // log.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* wrapper = dynamic_cast<const RefreshWrapper*>(w)) {
            return const_cast<RefreshWrapper*>(wrapper);
        }
    }
    VORN_DEBUG("ui::shell", "RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?");
    return nullptr;
}

void RefreshWrapper::rebuild() {
    // The window's shell logs the rebuild under the window's name and tells every view.
    if (common::ShellWindow* shell = common::ShellWindow::of(this)) {
        shell->reload();
    }
}

}  // namespace quillmar::desktop
