#pragma once

#include <QString>

#include <functional>

#include "ui/common/widgets/overlay.h"

namespace quillmar::dialog {

// The accent that marks the selected printer: full while the selected printer is used, at half
// opacity while the default printer is.
inline constexpr quint32 kPrinterAccent = 0xFF2C8CFF;
inline constexpr int kPrinterRowHeight = 30;
inline constexpr int kPrinterListWidth = 500;

// The height of the printer list: one row per printer, never fewer than three nor more than eight
// (more rows scroll).
int printerListHeight(int printerCount);

// Asks whether and where to print a peer's print job, on `dialogManager` under its next number.
// The stored options are loaded (and repaired) each time the content is built. OK or Enter hands
// the chosen printer to `respond` ("" for the default printer) and stores the choice when either
// box is ticked; Cancel or Escape answers nothing and, with "don't show again" ticked, stores
// that jobs are dismissed. A dialog closed by its manager answers nothing either.
void showPrinterRequestDialog(widgets::OverlayDialogManager& dialogManager,
                              std::function<void(const QString& printerName)> respond);

}  // namespace quillmar::dialog
