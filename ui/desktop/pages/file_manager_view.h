#pragma once

#include <QWidget>

#include <memory>

#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
class FileController;
}  // namespace quillmar::model

namespace quillmar::desktop {

// Which pane of a file-transfer page the pointer is over, in this order.
enum class MouseFocusScope { local, remote, none };

// One pane of a file-transfer page, bound to one of the session's two directory controllers: the
// side's badge, the navigation row with the location bar (breadcrumb, editable path or search
// field), the tools (Home, Create Folder, Delete, More, Send or Receive) and the list of the
// current directory. Everything it shows comes from the controller, the session's peer
// information and the core; every path it opens is one the controller's listing or the user gave.
class FileManagerView : public QWidget {
  public:
    FileManagerView(UiInstance& instance, std::shared_ptr<model::FFI> ffi, model::FileController& controller,
                    QWidget* parent = nullptr);
    ~FileManagerView() override;

    model::FileController& controller() const { return m_controller; }

    // The page's mouse-focus value, shared by both panes: the list sets it to this pane's side
    // while the pointer is over it and back to none when the pointer leaves. Without one the
    // list keeps no such value.
    void setMouseFocus(utils::Observable<MouseFocusScope>* focus);

  private:
    UiInstance& m_instance;
    std::shared_ptr<model::FFI> m_ffi;
    model::FileController& m_controller;
    utils::Observable<MouseFocusScope>* m_mouseFocus = nullptr;
};

}  // namespace quillmar::desktop
