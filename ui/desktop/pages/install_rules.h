#pragma once

#include <QString>

// What the install page asks the core and what it sends back: the three install choices read
// from the core's install options, the options text of an installation and the install path
// under a picked directory.
namespace quillmar::desktop {

struct InstallChoices {
    bool startMenuShortcuts = true;
    bool desktopIcon = true;
    bool printer = true;

    bool operator==(const InstallChoices&) const = default;
};

// The choices of the core's install options ("install_install_options"): each one is on unless
// its member ("STARTMENUSHORTCUTS", "DESKTOPSHORTCUTS", "PRINTER") is exactly the text "0". A
// text that is not a JSON object counts as {} (all on) and is logged.
InstallChoices readInstallOptions(const QString& text);

// The options text "install_install_me" receives: " startmenu", " desktopicon" and " printer"
// for the choices that are on, in that order; "" when none is.
QString installOptionsText(const InstallChoices& choices);

// The install path for a picked directory: the directory, one separator and the application's
// name. The picked directory itself is never the path.
QString installPathUnder(const QString& directory, const QString& appName);

}  // namespace quillmar::desktop
