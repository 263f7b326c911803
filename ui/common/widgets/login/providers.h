#pragma once

// The provider logins as the login dialog shows them: their names, their pictures.

#include <QByteArray>
#include <QString>

#include "ui/models/user_model.h"

namespace quillmar::login {

// An "icon" sent by the server larger than this shows the default picture.
inline constexpr qsizetype kMaxProviderIconBytes = 64 * 1024;

// "GitHub" and "GitLab" for their names in any case, else the name in lower case with its first
// letter upper-cased.
QString providerDisplayName(const QString& name);
// The resource path of the provider's own drawing ("assets/auth-<name>.svg" for the providers
// drawn, in lower case), else of the default one.
QString providerAsset(const QString& name);
// The SVG document the provider's icon shows: its own "icon" when that is at most
// kMaxProviderIconBytes and renders as SVG, else the drawing of providerAsset().
QByteArray providerIconSvg(const model::OidcProvider& provider);

}  // namespace quillmar::login
