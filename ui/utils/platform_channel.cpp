#include "ui/utils/platform_channel.h"

namespace quillmar::utils {

bool QmPlatformChannel::changeSystemWindowTheme(SystemWindowTheme theme) {
    const QString name = theme == SystemWindowTheme::light ? QStringLiteral("light") : QStringLiteral("dark");
    return m_invoke(QStringLiteral("setWindowTheme"), QVariantMap{{QStringLiteral("themeName"), name}});
}

bool QmPlatformChannel::terminate() { return m_invoke(QStringLiteral("terminate"), {}); }

}  // namespace quillmar::utils
