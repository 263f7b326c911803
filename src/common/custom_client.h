#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/json_text/content.h"
#include "libs/vorn_common/src/result.h"

namespace quillmar::common {

using TextMap = std::map<std::string, std::string, std::less<>>;

// The option layers that one settings object ("default-settings" or "override-settings") fills.
struct SettingsLayers {
    TextMap display;  // per-session display settings
    TextMap local;    // user-interface side settings
    TextMap service;  // the service's options
};

// Everything a verified custom-client configuration sets, before it is applied.
struct CustomClientContent {
    std::optional<std::string> app_name;
    SettingsLayers defaults;
    SettingsLayers overrides;
    TextMap build_in_options;  // shared by both objects: an override replaces a default
    TextMap builtin_settings;  // top-level string members
};

// `text` (valid UTF-8) without the Unicode white space (line breaks included) at both ends.
std::string_view trim_white_space(std::string_view text);

// The step at which a configuration was refused; each has its own log line.
enum class CustomClientFailure { Decode, PublicKey, Signature, Parse };
std::string_view custom_client_failure_text(CustomClientFailure failure);

// The 44-character Base64 text of the built-in verification key (a build setting). Defined by
// the key object that each program links (the service's own key, or the test key).
std::string_view custom_client_public_key();

// Decodes the trimmed file text (strict standard Base64), verifies the Ed25519 signed message with
// `public_key` and reads its JSON object (at most 128 levels deep). Nothing is applied here.
std::variant<CustomClientContent, CustomClientFailure> read_custom_client_config(std::string_view text,
                                                                                 std::string_view public_key);

// Reads the verified message: a JSON object (leading and trailing white space only, at most 128
// levels deep) whose "app-name", "default-settings", "override-settings" and other text members
// fill the content. A later duplicate member replaces an earlier one.
std::variant<CustomClientContent, CustomClientFailure> read_custom_client_message(std::string_view message);

// Sorts one settings object into `layers` and `build_in`: members in byte order of their keys, only
// string values; a key of the display, local, service or build-in list (in its dash form) goes to
// that list's map under its stored form; any other key is stored under both its "_" and its "-"
// form in all four maps. Anything but a non-empty object changes nothing.
void sort_settings_layer(const vorn_common::json_text::Content& settings, SettingsLayers& layers, TextMap& build_in);

// Reads "custom.txt" in "../Resources" beside the running executable, when it is a regular file,
// and applies its trimmed text, verified with `public_key`. No file is the normal case and logs
// nothing; a file that cannot be read or is not UTF-8 logs "Failed to read custom client config".
// Runs once at start-up, before the logger exists and before anything reads the option layers or
// the application name.
void load_custom_client(std::string_view public_key);
// The same for the executable at `executable`.
void load_custom_client_beside(const std::filesystem::path& executable, std::string_view public_key);

// Verifies and reads `text` with `public_key` and applies it: the application name, the option
// layers of the configuration store, the display layers and the built-in settings. On a failure it
// logs that step's line (target libquillmar::common) and changes nothing.
void apply_custom_client_config(std::string_view text, std::string_view public_key);

// The per-session display layers, which nothing in the service reads.
vorn_common::config::LayerMap& default_display_settings();
vorn_common::config::LayerMap& override_display_settings();

// True when the application name is anything but "Quillmar" (the empty name included).
bool is_custom_client();

}  // namespace quillmar::common
