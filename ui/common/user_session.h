#pragma once

#include <QString>

namespace quillmar::common {

// What the shell's settings use of the window's account login: who is logged in, and logging
// out of an account server. The window's user model provides it.
class UserSession {
  public:
    virtual ~UserSession() = default;
    // The logged-in user's name; empty when nobody is logged in.
    virtual QString userName() const = 0;
    // Logs the user out of `apiServer` in the background.
    virtual void logOut(const QString& apiServer) = 0;
};

}  // namespace quillmar::common
