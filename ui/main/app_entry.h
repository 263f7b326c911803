#pragma once

#include <QStringList>

#include "ui/utils/ui_instance.h"

namespace quillmar::app {

// The App's entry for one UI instance (what the host calls): the start-up of the window kind
// that the arguments name (main::main).
void run(UiInstance& instance, const QStringList& arguments);

}  // namespace quillmar::app
