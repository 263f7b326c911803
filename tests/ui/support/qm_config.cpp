/*
 * Runs two command-line programs as child processes, in the environment and under the application
 * name of the given harness, and turns their output into values a test can compare. Both functions
 * block the calling thread until the program ends or the wait runs out.
 */
#include "tests/ui/support/qm_config.h"

#include <QProcess>

namespace quillmar::testing {

QString qmConfig(const AppHarness& app, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(app.installation.environment());
    process.start(QStringLiteral(QM_CONFIG_PATH),
                  QStringList{"--app-name", QString::fromStdString(app.home.app_name())} + arguments);
    // A program that cannot start, runs past ten seconds or exits with another code than 0 ends
    // here.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return QStringLiteral("<qm-config failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<nlohmann::json> qmIpcService(const AppHarness& app, const std::string& request) {
    QProcess process;
    process.setProcessEnvironment(app.installation.environment());
    process.start(QStringLiteral(QM_IPC_PATH), {"--app", QString::fromStdString(app.home.app_name()), "--wait", "8000",
                                                "--replies", "1", "_service", QString::fromStdString(request)});
    if (!process.waitForFinished(10000)) {
        return std::nullopt;
    }
    // The exit code is not looked at: only the output decides, and empty output fails to parse and
    // gives none.
    nlohmann::json reply =
        nlohmann::json::parse(process.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
    if (reply.is_discarded()) {
        return std::nullopt;
    }
    return reply;
}

}  // namespace quillmar::testing
