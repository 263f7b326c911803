#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/generated/shell_core.h"

namespace quillmar::desktop {
class SettingsContext;
}

namespace quillmar::desktop::settings {

// What the About tab shows of the core, fetched again at every build.
struct AboutInfo {
    QString version;
    QString buildDate;
    QString fingerprint;
};

// Asks the core for the version, the build date and the fingerprint, one after another. Fails
// with the first failure; none once `alive` expired (the window went while it waited).
QCoro::Task<std::optional<AboutInfo>> fetchAboutInfo(common::ShellCore& core, std::weak_ptr<const int> alive);

// "Copyright © <year of the build> <holder the build names>".
QString copyrightLine();

// The About tab ("aboutTab"): nothing until the core answered (a failure is logged and leaves
// the tab empty), then the card "About Quillmar" with the three values, the links to the privacy
// statement and the web site (through the window's URL launcher), the copyright line and the
// slogan.
QWidget* makeAboutTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings
