#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "libs/vorn_common/src/result.h"

namespace quillmar::core::state {

inline constexpr const char* kServiceProgramVariable = "QUILLMAR_SERVICE_PROGRAM";

// The service program to start when the service does not answer: the one that
// QUILLMAR_SERVICE_PROGRAM names, else "service" beside the host executable; none when neither
// is known.
std::optional<std::filesystem::path> serviceProgram(const std::optional<std::filesystem::path>& hostExecutable);

// Starts `program` as a daemon of its own: a new session, the standard streams on /dev/null,
// the core's environment, no arguments; nothing of it is waited for (it outlives the core).
// Fails when the program is not an executable file or cannot be started.
vorn_common::Status startDetached(const std::filesystem::path& program);

// Makes sure the service answers within `limit`: asks `answers` (given the time it may take)
// first; when it does not answer, starts the program once and asks again every `poll` until it
// answers or the time is up. Answers whether the service answered; never takes longer than
// `limit` when `answers` keeps to the time it is given.
bool ensureServiceAnswers(const std::function<bool(std::chrono::milliseconds)>& answers,
                          const std::optional<std::filesystem::path>& program, std::chrono::milliseconds limit,
                          std::chrono::milliseconds poll);

}  // namespace quillmar::core::state
