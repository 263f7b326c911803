#pragma once

// The chooser of the local keyboard's layout type ("ISO" or "Not ISO"), which a peer of another
// platform needs to map keys. On this platform no peer needs it, so the chooser is never raised by
// a session; it stays callable on its own.

#include <QString>

#include "ui/utils/observable.h"

class QWidget;

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {
class OverlayDialogManager;
}

namespace quillmar::kb_layout_type_chooser {

inline const QString kIso = QStringLiteral("ISO");
inline const QString kNotIso = QStringLiteral("Not ISO");

// The window's local layout type as last read from the core; empty at first.
struct KBLayoutType {
    explicit KBLayoutType(UiInstance& instance);
    utils::Observable<QString> value{QString()};
};

// The local platform's name when it needs a layout type for a peer of `peerPlatform`, else empty.
// This machine's platform needs none.
QString getLocalPlatformForKBLayoutType(const QString& peerPlatform);
// Raises the chooser unless the type is needed and already chosen.
// `ffi`: a session of the window, through which the core is asked.
void showKBLayoutTypeChooserIfNeeded(model::FFI& ffi, const QString& peerPlatform,
                                     widgets::OverlayDialogManager& dialogManager);
void showKBLayoutTypeChooser(model::FFI& ffi, const QString& localPlatform,
                             widgets::OverlayDialogManager& dialogManager);
// The two choices side by side; a pick stores the type and selects what the core reads back.
QWidget* makeKBLayoutTypeChooser(model::FFI& ffi);

}  // namespace quillmar::kb_layout_type_chooser
