#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "platform/input/key_event.h"

// The names the core's legacy keyboard mode knows keys by ("VK_A", "RAlt", ...).
namespace quillmar::model {

// The name of a key position, by its USB HID usage (page in the upper 16 bits).
std::optional<QString> legacyNameOfPhysicalKey(uint32_t usage);
// The name of a logical key.
std::optional<QString> legacyNameOfLogicalKey(const platform::input::LogicalKey& key);
// The key's name by its position, else by its logical key, else the logical key's label.
QString legacyKeyName(const platform::input::KeyEventData& event);

}  // namespace quillmar::model
