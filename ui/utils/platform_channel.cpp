#include "ui/utils/platform_channel.h"

namespace quillmar::utils {

bool QmPlatformChannel::changeSystemWindowTheme(SystemWindowTheme theme) {
    const QString name = theme == SystemWindowTheme::light ? QStringLiteral("light") : QStringLiteral("dark");
    return m_invoke(QStringLiteral("setWindowTheme"), QVariantMap{{QStringLiteral("themeName"), name}});
}

}  // namespace quillmar::utils
