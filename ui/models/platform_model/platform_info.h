#pragma once

#include <QString>

#include "libs/vorn_common/src/result.h"

namespace quillmar::platform_model {

// What the platform tells about this computer: its name and system GUID ("" when it has none).
struct DeviceInfo {
    QString computerName;
    QString systemGuid;
};

// The platform facts the user interface hands to the core and shows: documents directory,
// device information, locale name in "en_US" form and the application's version. Shared by the
// UI instances of a process; tests give their own.
class PlatformInfo {
  public:
    virtual ~PlatformInfo() = default;
    virtual vorn_common::Result<QString> documentsDirectory() const = 0;
    virtual DeviceInfo deviceInfo() const = 0;
    virtual QString localeName() const = 0;
    virtual QString version() const = 0;
};

// This machine: the documents location of the desktop, the host name, the GUID from the
// machine-id file (empty when it is missing or unreadable), the system locale ("en_US" for the
// C locale) and the build's version.
class SystemPlatformInfo : public PlatformInfo {
  public:
    explicit SystemPlatformInfo(QString machineIdPath = QStringLiteral("/etc/machine-id"));
    vorn_common::Result<QString> documentsDirectory() const override;
    DeviceInfo deviceInfo() const override;
    QString localeName() const override;
    QString version() const override;

  private:
    QString m_machineIdPath;
};

// The GUID in a machine-id file: its first line, trimmed; "" when the file cannot be read.
QString readMachineId(const QString& path);

// A Qt locale name in "en_US" form ("C" and "POSIX" become "en_US").
QString toLocaleName(const QString& qtName);

}  // namespace quillmar::platform_model
