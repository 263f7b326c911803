#include "ui/main/app_entry.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::app {
namespace {

constexpr const char* kTarget = "quillmar::main";

std::string launchLine(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const auto& a : arguments) args.push_back(a.toStdString());
    std::string line = "[";
    bool first = true;
    for (const auto& a : redact::redact_command_line(args)) {
        line += (first ? "" : ", ") + a;
        first = false;
    }
    return line + "]";
}

}  // namespace

QString appTypeForArguments(const QStringList& arguments) {
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("multi_window")) {
        QJsonObject start = QJsonDocument::fromJson(arguments.value(2).toUtf8()).object();
        switch (start.value(QStringLiteral("type")).toInt(-1)) {
            case 1:
                return QStringLiteral("remote");
            case 2:
                return QStringLiteral("file transfer");
            case 3:
                return QStringLiteral("view camera");
            case 4:
                return QStringLiteral("port forward");
            default:
                return {};
        }
    }
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("--cm")) return QStringLiteral("cm");
    return QStringLiteral("main");
}

void run(UiInstance& instance, const QStringList& arguments) {
    VORN_DEBUG(kTarget, "launch args: {}", launchLine(arguments));
    instance.setBootArgs(arguments);
    QString appType = appTypeForArguments(arguments);
    if (appType.isEmpty()) return;
    instance.platformFFI().init(appType);
    if (instance.windowId() == 0) instance.host().windows().show(0);
}

}  // namespace quillmar::app
