#pragma once

// The "Display Settings" submenu of the remote toolbar: how the session's picture is produced and
// shown. Its entries come from the toolbar's display records; the sections that ask the core
// first appear when the core answers, also while the menu is open.

#include <functional>
#include <memory>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::desktop {
class MenuHost;
}

namespace quillmar::remote_toolbar {

// `pluginItem` makes the plugins' element of the menu, which a remote-desktop session's menu ends
// with, anew at every opening, in the menu `host` (which its entries close after a choice).
using PluginItemBuilder = std::function<QWidget*(const std::shared_ptr<desktop::MenuHost>& host)>;
QWidget* makeDisplayMenu(const std::shared_ptr<model::FFI>& ffi, std::function<void(bool)> setFullscreen,
                         PluginItemBuilder pluginItem);

}  // namespace quillmar::remote_toolbar
