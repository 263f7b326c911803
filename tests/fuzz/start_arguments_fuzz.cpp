// Feeds the start-argument reader the lists a window may be started with: the bytes split at NUL
// bytes into arguments, with "multi_window" or "--cm" put first when the first byte asks for it.
// Invariants: a session window read without a problem carries its ID in its start object, an ID
// is never negative, and the app and desktop types agree with the kind read.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/main/start_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmar::main;
    if (size == 0) return 0;
    QStringList arguments;
    switch (data[0] % 3) {
        case 0:
            arguments << QStringLiteral("multi_window");
            break;
        case 1:
            arguments << QStringLiteral("--cm");
            break;
        default:
            break;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (size_t i = 0; !text.empty() && i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            arguments << QString::fromUtf8(text.data() + start, static_cast<qsizetype>(i - start));
            start = i + 1;
        }
    }

    const StartArguments read = readStartArguments(arguments);
    const std::optional<QString> appType = appTypeOf(read);
    const std::optional<quillmar::common::DesktopType> desktopType = desktopTypeOf(read);
    switch (read.kind) {
        case WindowKind::sessionWindow:
            if (arguments.value(0) != QLatin1String("multi_window")) std::abort();
            if (!read.problem.isEmpty()) {
                if (appType || desktopType) std::abort();
                break;
            }
            if (read.windowId < 0 || read.startObject.value(QStringLiteral("windowId")).toInt(-1) != read.windowId)
                std::abort();
            if (appType.has_value() != desktopType.has_value()) std::abort();
            break;
        case WindowKind::connectionManager:
            if (appType != QStringLiteral("cm") || desktopType != quillmar::common::DesktopType::cm) std::abort();
            break;
        case WindowKind::installPage:
            if (appType != QStringLiteral("main") || desktopType) std::abort();
            break;
        case WindowKind::mainWindow:
            if (appType != QStringLiteral("main") || desktopType != quillmar::common::DesktopType::main) std::abort();
            break;
    }
    return 0;
}
