/*
 * Turns the core's install options into the page's three choices and the choices back into the
 * text an installation receives. The functions keep no state and can run in any order. Reading is
 * lenient: input that does not parse ends as defaults with a warning.
 */
#include "ui/desktop/pages/install_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::install";

// A missing member, the number 0 or false all count as on, since none of them is a string.
// {"PRINTER":"0"} turns off the printer alone.
bool isOn(const QJsonObject& options, const char* member) {
    const QJsonValue value = options.value(QLatin1String(member));
    return !(value.isString() && value.toString() == QLatin1String("0"));
}

}  // namespace

InstallChoices readInstallOptions(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        VORN_WARN(kLogTarget, "install options are not a JSON object, all choices on: {}",
                  error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                          : std::string("another JSON value"));
        return InstallChoices{};
    }
    const QJsonObject options = document.object();
    return InstallChoices{.startMenuShortcuts = isOn(options, "STARTMENUSHORTCUTS"),
                          .desktopIcon = isOn(options, "DESKTOPSHORTCUTS"),
                          .printer = isOn(options, "PRINTER")};
}

QString installOptionsText(const InstallChoices& choices) {
    QString text;
    // Each word brings its own leading space, so start menu and printer without the icon give "
    // startmenu printer".
    if (choices.startMenuShortcuts) {
        text += QLatin1String(" startmenu");
    }
    if (choices.desktopIcon) {
        text += QLatin1String(" desktopicon");
    }
    if (choices.printer) {
        text += QLatin1String(" printer");
    }
    return text;
}

QString installPathUnder(const QString& directory, const QString& appName) {
    QString base = directory;
    // Trailing slashes go first so one separator remains: "/opt//" and "App" give "/opt/App", and
    // the root "/" gives "/App".
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base + u'/' + appName;
}

}  // namespace quillmar::desktop
