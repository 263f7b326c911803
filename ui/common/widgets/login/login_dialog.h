#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/vorns/vorns.h"

namespace quillmar::model {
class FFI;
}

// Signing in to the account server and out of it, over the dialogs of the window's global
// session object and through its user model. Texts from the server and the core show as plain
// text.
namespace quillmar::login {

// The login dialog: user name and password, and the provider logins the server offers.
// Completes with true (signed in by name and password or by a provider), false (signed in after a
// verification code, or closed by the user) or none (removed without a result); after true or
// false the address books and groups are pulled before it completes. While the window shows one
// already, it completes with none at once and shows nothing.
QCoro::Task<std::optional<bool>> loginDialog(model::FFI& global);

// The code the server asked for: an e-mail code or an authenticator code. Completes with true
// when signed in, none when cancelled.
QCoro::Task<std::optional<bool>> verificationCodeDialog(model::FFI& global, std::optional<vorns::UserPayload> user,
                                                        std::optional<QString> secret, bool isEmailCode);

// Asks whether to log out; "OK" logs out of the current API server in the background.
void logOutConfirmDialog(model::FFI& global);

// Whether a verification code is complete: six characters, all digits for an authenticator code.
bool isCodeComplete(const QString& code, bool isEmailCode);

}  // namespace quillmar::login
