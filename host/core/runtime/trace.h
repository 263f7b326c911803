#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/runtime/value.h"

namespace quillmar::core::trace {

// The environment variable naming the trace file. When it is set, every call into the core is
// appended to that file as one JSON line {"op", "mode", "window", "args"} (the file is created
// with mode 0600, symbolic links are not followed). Secrets are written as "***" by the one
// redactor of the project.
inline constexpr const char* kEnvironmentVariable = "QUILLMAR_CORE_TRACE";

bool enabled();
// Re-reads the environment variable; for tests that set it after the first call.
void reopen();

// One traced call; write() appends its line.
class Call {
  public:
    // `port` is the call's reply port (async and stream), none for synchronous calls.
    Call(const char* operation, const char* mode, std::optional<int64_t> port);

    void arg(const char* name, const std::string& value);
    void arg(const char* name, const std::optional<std::string>& value);
    void arg(const char* name, const std::vector<std::string>& value);
    void arg(const char* name, const std::vector<uint8_t>& value);
    void arg(const char* name, const SessionId& value);
    void arg(const char* name, const std::vector<int32_t>& value);
    void arg(const char* name, bool value);
    void arg(const char* name, int32_t value);
    void arg(const char* name, int64_t value);
    void arg(const char* name, uint64_t value);

    void write();

  private:
    nlohmann::ordered_json m_line;
};

}  // namespace quillmar::core::trace
