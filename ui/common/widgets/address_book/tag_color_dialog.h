#pragma once

#include <QtGlobal>

#include <optional>

#include <qcoro/qcorotask.h>

namespace quillmar::widgets {
class OverlayDialogManager;
}

namespace quillmar::address_book {

// The primary palette the colour dialog offers, as ARGB.
extern const quint32 kPrimaryPalette[18];

// Picks a tag's colour starting at `start`: the primary palette and hue, saturation and value
// sliders, with Cancel and OK. Answers the colour shown when OK was pressed; none on Cancel.
QCoro::Task<std::optional<quint32>> pickTagColor(widgets::OverlayDialogManager& manager, quint32 start);

}  // namespace quillmar::address_book
