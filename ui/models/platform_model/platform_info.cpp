/*
 * Answers questions about the local computer from Qt's standard paths, host information and system
 * locale, the machine-id file and a build-time version string. Nothing is cached: apart from the
 * fixed version, each call asks the system again.
 */
#include "ui/models/platform_model/platform_info.h"

#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>

#include "host/version.h"
#include "libs/vorn_common/src/config/system_facts.h"

namespace quillmar::platform_model {

SystemPlatformInfo::SystemPlatformInfo(QString machineIdPath) : m_machineIdPath(std::move(machineIdPath)) {}

vorn_common::Result<QString> SystemPlatformInfo::documentsDirectory() const {
    // Qt reports an undeterminable location as an empty path, which is turned into a NotFound
    // error here.
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty())
        return vorn_common::make_error(vorn_common::ErrorKind::NotFound, "the platform has no documents location");
    return path;
}

DeviceInfo SystemPlatformInfo::deviceInfo() const {
    return DeviceInfo{QSysInfo::machineHostName(), readMachineId(m_machineIdPath)};
}

QString SystemPlatformInfo::localeName() const { return toLocaleName(QLocale::system().name()); }

QString SystemPlatformInfo::version() const { return QStringLiteral(QUILLMAR_VERSION); }

QString readMachineId(const QString& path) {
    auto id = vorn_common::config::read_identifier_file(path.toStdString());
    return id ? QString::fromStdString(*id).trimmed() : QString();
}

QString toLocaleName(const QString& qtName) {
    // Names without a language and country fall back to "en_US"; one such as "de_DE" passes
    // through unchanged.
    if (qtName.isEmpty() || qtName == QLatin1String("C") || qtName == QLatin1String("POSIX"))
        return QStringLiteral("en_US");
    return qtName;
}

}  // namespace quillmar::platform_model
