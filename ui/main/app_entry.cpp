/*
 * Passes the host's start call on to main::main unchanged.
 */
#include "ui/main/app_entry.h"

#include "ui/main/main.h"

namespace quillmar::app {

void run(UiInstance& instance, const QStringList& arguments) { main::main(instance, arguments); }

}  // namespace quillmar::app
