/*
 * Filters links before they reach the platform's launcher: open first asks the static check, then
 * needs a launcher in the context, and logs a warning for either refusal.
 */
#include "ui/common/url_launcher.h"

#include <QFileInfo>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"

namespace quillmar::common {

namespace {

constexpr const char* kTarget = "ui::url_launcher";

}  // namespace

bool UrlLauncher::allowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme != QLatin1String("file") || !url.host().isEmpty()) return false;
    const QFileInfo directory(url.toLocalFile());
    return directory.isAbsolute() && directory.isDir();
}

bool UrlLauncher::open(const QUrl& url) const {
    if (!allowed(url)) {
        // The link itself may carry a login code or a path: only its scheme is logged.
        VORN_WARN(kTarget, "not opening a link of scheme \"{}\": only web pages and local directories open",
                  url.scheme().toStdString());
        return false;
    }
    if (!m_context.launchUrl) {
        VORN_WARN(kTarget, "not opening a link: this window has no URL launcher");
        return false;
    }
    m_context.launchUrl(url);
    return true;
}

}  // namespace quillmar::common
