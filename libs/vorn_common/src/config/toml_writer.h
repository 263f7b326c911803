#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vorn_common/src/result.h"

namespace vorn_common::config {

// Writes a TOML document key by key, in the order of the calls (toml++'s own writer sorts keys,
// and the settings files have a fixed key order). Texts become basic strings with every character
// that TOML does not allow raw escaped; keys are bare when they consist of A-Z, a-z, 0-9, "_" and
// "-" only, and quoted otherwise. Top-level keys must be written before the first table.
class TomlWriter {
  public:
    void string(std::string_view key, std::string_view value);
    void integer(std::string_view key, int64_t value);
    void boolean(std::string_view key, bool value);
    void integer_array(std::string_view key, const std::vector<int64_t>& values);
    void integer_arrays(std::string_view key, const std::vector<std::vector<int64_t>>& arrays);
    void string_array(std::string_view key, const std::vector<std::string>& values);
    // Starts the table `name`; the keys written next belong to it.
    void table(std::string_view name);

    // The document, or an error when a key or text was not valid UTF-8 (TOML cannot hold it).
    Result<std::string> finish() &&;

  private:
    void key(std::string_view key);
    void quoted(std::string_view text);

    std::string out_;
    bool valid_ = true;
};

}  // namespace vorn_common::config
