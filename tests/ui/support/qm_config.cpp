#include "tests/ui/support/qm_config.h"

#include <QProcess>

namespace quillmar::testing {

QString qmConfig(const AppHarness& app, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(app.installation.environment());
    process.start(QStringLiteral(QM_CONFIG_PATH),
                  QStringList{"--app-name", QString::fromStdString(app.home.app_name())} + arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return QStringLiteral("<qm-config failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace quillmar::testing
