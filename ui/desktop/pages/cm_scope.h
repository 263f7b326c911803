#pragma once

#include <functional>
#include <memory>

#include "ui/common/shell_context.h"
#include "ui/models/chat_model.h"
#include "ui/models/cm_file_model.h"
#include "ui/models/ffi.h"
#include "ui/models/server_model.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::widgets {
class OverlayDialogManager;
}

namespace quillmar::desktop {

// What every view of the connection-manager window reaches: the window, its global session
// object (kept alive by the page for as long as the views live) and that object's server, chat
// and transfer-log models, and the window's one way to close, which disconnects every client first.
struct CmScope {
    UiInstance& instance;
    common::ShellContext& context;
    widgets::OverlayDialogManager& dialogs;
    std::shared_ptr<model::FFI> ffi;
    std::function<void()> closeWindow;

    model::ServerModel& server() const { return *ffi->serverModel; }
    model::ChatModel& chat() const { return *ffi->chatModel; }
    model::CmFileModel& files() const { return *ffi->cmFileModel; }
    QString tr(const QString& text) const { return context.translate(text); }
};

}  // namespace quillmar::desktop
