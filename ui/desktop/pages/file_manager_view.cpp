#include "ui/desktop/pages/file_manager_view.h"

#include <QVBoxLayout>

#include <utility>

#include "ui/models/ffi.h"
#include "ui/models/file_model.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

FileManagerView::FileManagerView(UiInstance& instance, std::shared_ptr<model::FFI> ffi,
                                 model::FileController& controller, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_ffi(std::move(ffi)), m_controller(controller) {
    setObjectName(m_controller.isLocal ? QStringLiteral("localFilePane") : QStringLiteral("remoteFilePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

FileManagerView::~FileManagerView() = default;

void FileManagerView::setMouseFocus(utils::Observable<MouseFocusScope>* focus) { m_mouseFocus = focus; }

}  // namespace quillmar::desktop
