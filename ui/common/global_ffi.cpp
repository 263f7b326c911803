#include "ui/common/global_ffi.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/global_address_book.h"
#include "ui/common/shell_window.h"
#include "ui/common/user_session.h"
#include "ui/common/window_session_shell.h"
#include "ui/models/ffi.h"
#include "ui/models/user_model.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

// Keeps the session object, and so its user model, for the length of the log-out.
QCoro::Task<> logOutOf(std::shared_ptr<model::FFI> global, QString apiServer) {
    co_await global->userModel->logOut(apiServer);
}

// The window's account login as the shell's settings see it: the user model of the window's
// global session object.
class GlobalUserSession final : public UserSession {
  public:
    explicit GlobalUserSession(UiInstance&) {}

    QString userName() const override {
        const std::shared_ptr<model::FFI> global = ffi.lock();
        return global && global->userModel ? global->userModel->userName.value() : QString();
    }
    void logOut(const QString& apiServer) override {
        std::shared_ptr<model::FFI> global = ffi.lock();
        if (global && global->userModel) {
            utils::spawn(logOutOf(std::move(global), apiServer), "UserModel::logOut");
        }
    }

    std::weak_ptr<model::FFI> ffi;
};

}  // namespace

void initGlobalFFI(UiInstance& instance) {
    VORN_DEBUG("ui::global_ffi", "_globalFFI init");
    std::shared_ptr<model::FFI> ffi = model::FFI::create(instance, makeSessionShell(instance));
    VORN_DEBUG("ui::global_ffi", "_globalFFI init end");
    auto& user = instance.component<GlobalUserSession>();
    user.ffi = ffi;
    instance.component<GlobalAddressBook>().ffi = ffi;
    ShellWindow::of(instance).context().user = &user;
    instance.component<utils::InstanceRegistry>().put(model::kGlobalFfiTag, std::move(ffi));
}

}  // namespace quillmar::common
