#pragma once

#include <QWidget>

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::desktop {
class SettingsContext;
}

namespace quillmar::desktop::settings {

// The Display tab: the defaults new outgoing sessions start with (view and scroll style, image
// quality, codec, trackpad speed, further switches) and the privacy-mode implementation of this
// machine. A choice is stored at once and the tab is built again from what the core then holds;
// a key the build fixes shows its controls disabled.
QWidget* makeDisplayTab(SettingsContext& context);

// The same tab over a window's shell alone: all it reads and writes goes through the core.
QWidget* displayTab(common::ShellContext& shell);

}  // namespace quillmar::desktop::settings
