#pragma once

#include <QString>
#include <QStringList>

namespace quillmar::common {

class ShellCore;

// Local options of this user that say what becomes of a peer's print job. The action key keeps
// its historical spelling: the core reads the same key.
inline constexpr const char* kPrinterJobActionKey = "printer-incomming-job-action";
inline constexpr const char* kPrinterSelectedNameKey = "printer-selected-name";
inline constexpr const char* kPrinterDialogSaveKey = "allow-printer-dialog-save";
inline constexpr const char* kPrinterAutoPrintKey = "allow-printer-auto-print";

// The stored answer to incoming print jobs and the printers it may name.
struct PrinterOptions {
    // "dismiss" (drop the job), "" (the default printer) or "selected".
    QString action;
    // The local printers, without the application's own virtual printer.
    QStringList printerNames;
    // The printer used for "selected".
    QString printerName;

    // Reads the options; an unknown action reads as "". A "selected" action whose printer is gone
    // is repaired in the store: the action becomes "" and the first printer (or "") the selected
    // one. The writes are not awaited.
    static PrinterOptions load(ShellCore& core);
};

}  // namespace quillmar::common
