#pragma once

#include <QStringList>

#include "ui/main/ui_instance.h"

namespace quillmar::app {

// The App's entry for one UI instance: it records the start arguments ("launch args: " with
// secrets masked), picks the app type the arguments name ("multi_window" with a session JSON,
// "--cm", "--install", or the main window) and initialises the instance's bridge with it. The
// start-up of each window kind builds on this entry.
void run(UiInstance& instance, const QStringList& arguments);

// The app type handed to the bridge for a list of start arguments; "" for a session window
// whose JSON names no session kind.
QString appTypeForArguments(const QStringList& arguments);

}  // namespace quillmar::app
