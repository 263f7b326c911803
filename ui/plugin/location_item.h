#pragma once

#include <QString>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::plugin {

// The plugins' entries at one place of the user interface.
class LocationItem {
  public:
    // The place in the remote toolbar's display menu.
    static constexpr const char* kRemoteToolbarDisplay = "client|remote|toolbar|display";

    // The entries that plugins registered at the display menu of `peerId`'s session: an empty
    // element, which takes no space, while no plugin describes entries of its own.
    static QWidget* createLocationItem(const QString& peerId, model::FFI& ffi);
};

}  // namespace quillmar::plugin
