#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/records.h"
#include "libs/vorn_common/src/config/store.h"

// The secret fields of the records as they pass between memory and the settings files.
namespace vorn_common::config {

struct OpenedField {
    std::string text;          // the plain text to hold in memory
    bool needs_store = false;  // the file held a plain text, which the next store seals
};

// Opens the stored form of secret `field` as read from a file. A text of the stored shape that
// does not open on this machine is kept in `unopened` to be written back unchanged, memory holds
// the empty text, no store is asked for, and one warning names the field (never the value).
// Any other text that does not open is a plain text.
OpenedField open_secret_field(std::string_view field, std::string_view stored, UnopenedSecrets& unopened, Store& store);

// The text to write for secret `field`: the kept stored form while the field is empty in memory,
// else the stored form of `plain`.
std::string seal_secret_field(std::string_view field, std::string_view plain, const UnopenedSecrets& unopened,
                              size_t max_chars, Store& store);

// Gives secret `field` a new value. False, with nothing changed, when it already holds exactly
// `value` and has no kept stored form (a kept form counts as a different value).
bool set_secret_field(std::string& field_value, std::string_view field, std::string_view value,
                      UnopenedSecrets& unopened);

}  // namespace vorn_common::config
