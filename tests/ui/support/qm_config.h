#pragma once

#include <QString>
#include <QStringList>

#include "tests/ui/support/app_harness.h"

namespace quillmar::testing {

// Runs one qm-config command (the program QM_CONFIG_PATH names) for the harness's home and
// application name, in its installation's environment; its output without the last newline, or
// "<qm-config failed: ...>" with what it wrote to its errors.
QString qmConfig(const AppHarness& app, const QStringList& arguments);

}  // namespace quillmar::testing
