#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/ui/support/app_harness.h"

namespace quillmar::testing {

// Runs one qm-config command (the program QM_CONFIG_PATH names) for the harness's home and
// application name, in its installation's environment; its output without the last newline, or
// "<qm-config failed: ...>" with what it wrote to its errors.
QString qmConfig(const AppHarness& app, const QStringList& arguments);

// Sends one request to the service of the harness's application with qm-ipc (the program
// QM_IPC_PATH names) and returns its first reply; none when the service gave no JSON answer.
std::optional<nlohmann::json> qmIpcService(const AppHarness& app, const std::string& request);

}  // namespace quillmar::testing
