#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "libs/vorn_common/src/config/store.h"
#include "libs/vorn_common/src/result.h"

// The settings files: one TOML file per record in the configuration directory. Loading never
// fails towards the caller (a missing or bad file gives the record's defaults); storing replaces
// the file as a whole through a new temporary file beside it, so no reader ever sees half a file.
namespace vorn_common::config {

enum class SettingsFileError {
    BadData,       // load: not TOML, or refused by the record's reader (a key given twice)
    Directory,     // store: the file's directory could not be created
    OpenForLoad,   // load: the file exists but could not be opened
    BadDirectory,  // store: the path has no parent directory
    Serialise,     // store: the record could not be written as TOML
    Write,         // store: writing, syncing or renaming the temporary file failed
    Read,          // load: reading failed, or the content is not UTF-8
    OpenForStore,  // store: the temporary file could not be created
    Permissions,   // store: the temporary file's mode could not be set
};

// The fixed text of a failure, which is all the log shows of it; `path` appears in BadDirectory.
std::string settings_file_error_text(SettingsFileError kind, const std::filesystem::path& path = {});

// Fills a record from a parsed document; an error refuses the whole file.
using TableReader = std::function<Status(const toml::table&)>;

// Checks and parses the bytes of a settings file and hands the table to `read`.
std::optional<SettingsFileError> parse_settings_text(std::string_view bytes, const TableReader& read);

// Loads the file of `suffix` through `read`. Returns false, leaving the record to the caller's
// defaults, when the file is missing (silently) or cannot be loaded (one error line).
bool load_settings_table(std::string_view suffix, const TableReader& read, Store& store = Store::global());

// Parses the bytes of a settings file as a record of type R through `read(table, record)`, which
// fills a default record field by field and may refuse the table.
template <class R, class Read>
Result<R> parse_settings_record(std::string_view bytes, Read read) {
    R record{};
    if (auto error = parse_settings_text(bytes, [&](const toml::table& t) { return read(t, record); }))
        return make_error(ErrorKind::InvalidData, settings_file_error_text(*error));
    return record;
}

// Loads the file of `suffix` as a record of type R through `read` (as parse_settings_record); the
// default record when the file is missing or cannot be loaded.
template <class R, class Read>
R load_settings_file(std::string_view suffix, Read read, Store& store = Store::global()) {
    R record{};
    if (!load_settings_table(
            suffix, [&](const toml::table& t) { return read(t, record); }, store))
        record = R{};
    return record;
}

// Replaces the file of `suffix` by `toml_text`, already rendered; failures are logged as
// "Failed to store <suffix> config: <kind text>" and not returned.
void store_settings_text(std::string_view suffix, std::string_view toml_text, Store& store = Store::global());

// Stores `rendered` (a record's TOML text, or the error that rendering gave) like
// store_settings_text; a rendering error is logged as the Serialise kind.
void store_settings_file(std::string_view suffix, const Result<std::string>& rendered, Store& store = Store::global());

// The number that this process gave the calling thread (1, 2, ... in order of first use).
uint64_t current_thread_number();

// The temporary name's stamp: "<pid>_ThreadId(<n>)_<ns since 1970>", with the attempt number in
// place of the time when the clock reads earlier than 1970.
std::string temporary_file_stamp(int64_t realtime_ns, uint64_t attempt);

}  // namespace vorn_common::config
