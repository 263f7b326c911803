#pragma once

#include <QString>
#include <QStringList>

#include "ui/common/user_session.h"

namespace quillmar::testing {

// A login of the window for the shell's tests: a user name and the servers logged out of.
class FakeUserSession : public common::UserSession {
  public:
    QString name;
    QStringList loggedOutOf;

    QString userName() const override { return name; }
    void logOut(const QString& apiServer) override { loggedOutOf << apiServer; }
};

}  // namespace quillmar::testing
