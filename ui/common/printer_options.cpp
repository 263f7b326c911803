/*
 * Reads the stored answer to incoming print jobs and compares it with the printers present now.
 * When the chosen printer is missing, the returned struct already holds the repaired values, so a
 * caller need not wait for the writes.
 */
#include "ui/common/printer_options.h"

#include "ui/common/options.h"
#include "ui/common/generated/shell_core.h"
#include "ui/utils/spawn.h"

namespace quillmar::common {

PrinterOptions PrinterOptions::load(ShellCore& core) {
    const QString actionKey = QLatin1String(kPrinterJobActionKey);
    const QString nameKey = QLatin1String(kPrinterSelectedNameKey);
    PrinterOptions options;
    options.action = core.mainGetLocalOption(actionKey);
    // This correction stays in memory; the stored text is left as it is.
    if (options.action != QLatin1String("dismiss") && options.action != QLatin1String("selected")) {
        options.action.clear();
    }
    options.printerNames = getPrinterNames(core, core.mainGetAppNameSync());
    options.printerName = core.mainGetLocalOption(nameKey);
    // Only "selected" needs an existing printer, so under "dismiss" or "" the name may be one that
    // is not in the list.
    if (options.action == QLatin1String("selected") && !options.printerNames.contains(options.printerName)) {
        // The selected printer is gone: fall back to the default printer and pre-select the first.
        options.action.clear();
        options.printerName = options.printerNames.isEmpty() ? QString() : options.printerNames.first();
        utils::spawn(core.mainSetLocalOption(actionKey, QString()), "repair printer job action");
        utils::spawn(core.mainSetLocalOption(nameKey, options.printerName), "repair selected printer");
    }
    return options;
}

}  // namespace quillmar::common
