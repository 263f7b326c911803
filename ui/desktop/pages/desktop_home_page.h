#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/password_rules.h"

namespace quillmar::widgets {
class OverlayDialogManager;
}

namespace quillmar::desktop_home_page {

// What pressing OK in the set-password dialog comes to: the error lines of the two fields ("" for
// none) and, when both are empty, the password to store.
struct PasswordSubmission {
    QString passwordError = {};
    QString confirmationError = {};
    std::optional<QString> store = std::nullopt;
};

// Checks a new permanent password against the password rules and its confirmation. Blanks at the
// ends of both texts are ignored; an empty password clears the stored one and passes no rule check.
PasswordSubmission checkPasswordSubmission(const QString& password, const QString& confirmation,
                                           const common::Translate& translate);

// Reads the permanent password and shows the dialog that sets, changes or clears it on
// `dialogManager`, without waiting for it to close. OK stores an accepted password (without waiting
// for the core) and, when it is not empty, calls `notEmptyCallback`; errors stay under their field.
QCoro::Task<> setPasswordDialog(widgets::OverlayDialogManager& dialogManager,
                                std::function<void()> notEmptyCallback = {});

}  // namespace quillmar::desktop_home_page
