#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "ui/models/user_model.h"
#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::login {

// The state of one open login dialog that its form and its provider entries share.
struct LoginState {
    // The login running: empty for none, kPasswordLogin for the name and password, else the
    // provider's name.
    utils::Observable<QString> activeLogin{QString()};
    utils::Observable<std::vector<model::OidcProvider>> providers{};
};

inline const QString kPasswordLogin = QStringLiteral("quillmar");

// The window's login dialog while it is open (a component of the window's UiInstance): a window
// shows one at a time, whichever of its views asks.
struct LoginDialogs {
    explicit LoginDialogs(UiInstance&) {}
    std::weak_ptr<LoginState> open;
};

}  // namespace quillmar::login
