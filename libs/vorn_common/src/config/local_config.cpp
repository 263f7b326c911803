/*
 * Converts the LocalConfig record to and from TOML, and reads and changes its options. Parsing and
 * loading share one field reader and storing goes through local_config_to_toml, so a new field
 * needs an entry in both. Option calls use the shared layer helpers with the local override and
 * default maps, and a change is stored from inside the record's write callback.
 */
#include "libs/vorn_common/src/config/local_config.h"

#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/settings_file.h"
#include "libs/vorn_common/src/config/toml_fields.h"
#include "libs/vorn_common/src/config/toml_writer.h"

namespace vorn_common::config {
namespace {

// Reports success whatever the field readers find, so a missing or odd field does not reject the
// record.
Status read_local_config(const toml::table& t, LocalConfig& c) {
    toml_fields::read_string(t, "remote_id", c.remote_id);
    toml_fields::read_string(t, "kb_layout_type", c.kb_layout_type);
    toml_fields::read_i32x4(t, "size", c.size);
    toml_fields::read_string_list(t, "fav", c.fav);
    toml_fields::read_string_map(t, "options", c.options);
    toml_fields::read_string_map(t, "ui_options", c.ui_options);
    return {};
}

}  // namespace

LayerMap& local_default_settings(Store& store) { return store.local_default_settings(); }
LayerMap& local_override_settings(Store& store) { return store.local_override_settings(); }

Result<LocalConfig> parse_local_config_toml(std::string_view text) {
    return parse_settings_record<LocalConfig>(text, read_local_config);
}

Result<std::string> local_config_to_toml(const LocalConfig& c) {
    TomlWriter w;
    w.string("remote_id", c.remote_id);
    w.string("kb_layout_type", c.kb_layout_type);
    w.integer_array("size", {c.size.begin(), c.size.end()});
    w.string_array("fav", c.fav);
    // The plain fields must be written before this point: in TOML, a key after a table header
    // belongs to that table.
    w.table("options");
    for (const auto& [k, v] : c.options) w.string(k, v);
    w.table("ui_options");
    for (const auto& [k, v] : c.ui_options) w.string(k, v);
    return std::move(w).finish();
}

LocalConfig load_local_config(Store& store) {
    return load_settings_file<LocalConfig>(kLocalConfigSuffix, read_local_config, store);
}

void store_local_config(const LocalConfig& c, Store& store) {
    store_settings_file(kLocalConfigSuffix, local_config_to_toml(c), store);
}

std::string get_local_option(std::string_view key, Store& store) {
    return store.local_config().read([&](const LocalConfig& c) {
        return lookup_layered_option(store.local_override_settings(), c.options, store.local_default_settings(), key)
            .value_or(std::string());
    });
}

void set_local_option(std::string_view key, std::string_view value, Store& store) {
    if (store.local_override_settings().contains(key)) return;
    const bool is_default = store.local_default_settings().holds(key, value);
    store.local_config().write([&](LocalConfig& c) {
        // When the default layer itself holds "default" for "lang", is_default is true and the
        // other branch removes the stored entry instead.
        if (!is_default && key == "lang" && value == "default") {
            // Inserted directly because update_stored_option takes an empty value as a removal.
            // The empty entry still counts as found in lookup_layered_option, so it hides any
            // value of the default layer.
            c.options.insert_or_assign(std::string(key), std::string());
        } else if (!update_stored_option(c.options, key, value, is_default)) {
            return;
        }
        store_local_config(c, store);
    });
}

}  // namespace vorn_common::config
