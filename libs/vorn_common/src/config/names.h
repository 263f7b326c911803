#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "libs/vorn_common/src/config/store.h"

// Names and paths: the application name, and the configuration, log and IPC locations derived
// from it. The rules of the macOS layout (Library/Preferences, Library/Logs, /tmp) are applied as
// written on every system.
namespace vorn_common::config {

// File-name suffixes of the settings records.
inline constexpr std::string_view kConfigSuffix = "";
inline constexpr std::string_view kConfig2Suffix = "2";
inline constexpr std::string_view kLocalConfigSuffix = "_local";
inline constexpr std::string_view kHwcodecSuffix = "_hwcodec";

// The application name's holder. Readers copy it; the service start-up replaces it before it
// computes any path or touches any record.
SharedText& app_name_static(Store& store = Store::global());

// The home directory: $HOME when set and not empty, else the account record's home directory
// when not empty; none otherwise.
std::optional<std::string> home_dir(Store& store = Store::global());

// The per-user configuration directory ($HOME/Library/Preferences/<org>.<app with "-" for
// spaces>) joined with `name`: a `name` that begins with "/" replaces the path, the empty name
// leaves a trailing "/". The empty path when there is no home directory.
std::filesystem::path config_dir_join(std::string_view name, Store& store = Store::global());

// The settings file of the record with `suffix`: the configuration directory joined with the
// application name, the suffix and ".toml". The empty path when there is no home directory.
std::filesystem::path config_file_path(std::string_view suffix, Store& store = Store::global());

// $HOME/Library/Logs/<app>; without a home directory, "log" beside the configuration directory
// when it has a parent, else the empty path. The directory is not created.
std::filesystem::path log_dir(Store& store = Store::global());

// "/tmp/<app>/ipc" followed by `postfix` (the empty text when the path is not valid UTF-8).
// Creates the directory "/tmp/<app>" when missing and, only when it is a real directory owned by
// this user or by root, makes it world-writable with the sticky bit (01777), through a
// descriptor opened without following links. Never fails; the verdict is kept for ipc_dir_trusted.
std::string ipc_path(std::string_view postfix, Store& store = Store::global());

// True when the directory of the socket path `path` passed the checks of its last ipc_path call:
// a server must not listen in a directory that did not.
bool ipc_dir_trusted(std::string_view path, Store& store = Store::global());

}  // namespace vorn_common::config
