#pragma once

#include <QWidget>

#include <vector>

#include "ui/common/options.h"
#include "ui/desktop/pages/desktop_setting_page.h"

// The General tab of the settings: the service, theme, language, hardware codec, audio input,
// recording, screen-cast selection and other switches of the application as a whole. Every change
// is stored through the core at once; there is no Apply.
namespace quillmar::desktop::settings {

// The facts of the build that the tab's rows depend on.
struct GeneralFacts {
    bool outgoingOnly = false;
    bool incomingOnly = false;
    bool customClient = false;
    // The core's show-option test for "allow-linux-headless".
    bool linuxHeadless = false;

    static GeneralFacts read(common::ShellCore& core);
};

// The kind of a check-box row: a plain option, the wallpaper row (shown once the core says it can
// remove the wallpaper, with its "Test" button while on), or the texture row (read through the
// core, written "Y" or "N" in every build).
enum class GeneralRowKind { option, wallpaper, textureRender };

// One check-box row of the Recording and Other cards.
struct GeneralRow {
    const char* card;   // translation key of the card
    const char* label;  // translation key
    const char* key;
    common::OptionScope scope;
    GeneralRowKind kind;
};

// The check-box rows a build shows, card by card in the order shown.
std::vector<GeneralRow> generalRows(const GeneralFacts& facts);

// The tab's page. Theme, audio, recording-directory and wallpaper changes rebuild it, reading
// every option and asking the core's answers again.
QWidget* makeGeneralTab(SettingsContext& context);

}  // namespace quillmar::desktop::settings
