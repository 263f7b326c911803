/*
 * Maps window kinds to names and back through one switch: the reverse lookup tries each index
 * against it, so both directions agree.
 */
#include "ui/utils/window_type.h"

namespace quillmar::utils {

QString windowTypeName(WindowType type) {
    switch (type) {
        case WindowType::Main:
            return QStringLiteral("Main");
        case WindowType::RemoteDesktop:
            return QStringLiteral("RemoteDesktop");
        case WindowType::FileTransfer:
            return QStringLiteral("FileTransfer");
        case WindowType::ViewCamera:
            return QStringLiteral("ViewCamera");
        case WindowType::PortForward:
            return QStringLiteral("PortForward");
        case WindowType::Unknown:
            // Shares the final return with values outside the enumerators.
            break;
    }
    return QStringLiteral("Unknown");
}

WindowType windowTypeFromIndex(int index) {
    // Unknown must stay the highest enumerator, as it bounds this check and the name search; 6 and
    // -1 become Unknown.
    if (index < 0 || index > static_cast<int>(WindowType::Unknown)) {
        return WindowType::Unknown;
    }
    return static_cast<WindowType>(index);
}

std::optional<WindowType> windowTypeFromName(const QString& name) {
    for (int index = 0; index <= static_cast<int>(WindowType::Unknown); ++index) {
        const WindowType type = static_cast<WindowType>(index);
        // Case-sensitive: "main" finds nothing, while "Unknown" yields a value, not nullopt.
        if (windowTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace quillmar::utils
