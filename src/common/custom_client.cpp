/*
 * Turns a signed text file near the executable into entries of the process-wide option layers.
 * Loading finds and trims the text, read_custom_client_config checks its signature, and only then
 * does read_custom_client_message parse the JSON and sort its settings. Everything is gathered in
 * a CustomClientContent first and reaches the layers through apply_content alone, so a refused
 * file leaves them as they were. Defaults are sorted before overrides because both write to the
 * same build-in map.
 */
#include "src/common/custom_client.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/lib/current_exe.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace quillmar::common {
namespace {

namespace json = vorn_common::json_text;
namespace config = vorn_common::config;

constexpr const char* kTarget = "libquillmar::common";

// The keys a settings object may set per layer, in their stored forms.
constexpr std::array<std::string_view, 27> kDisplayKeys{
    "view_only", "show_monitors_toolbar", "collapse_toolbar", "show_remote_cursor", "follow_remote_cursor",
    "follow_remote_window", "zoom-cursor", "show_quality_monitor", "disable_audio", "enable-file-copy-paste",
    "disable_clipboard", "lock_after_session_end", "privacy_mode", "touch-mode", "i444", "reverse_mouse_wheel",
    "swap-left-right-mouse", "displays_as_individual_windows", "use_all_my_displays_for_the_remote_session",
    "view_style", "scroll_style", "image_quality", "custom_image_quality", "custom-fps", "codec-preference",
    "sync-init-clipboard", "trackpad-speed"};

// Only underscores and dashes are converted for matching, so a name such as "hideAbTagsPanel" must
// appear in the JSON with exactly this case.
constexpr std::array<std::string_view, 30> kLocalKeys{
    "theme", "lang", "enable-confirm-closing-tabs", "enable-open-new-connections-in-tabs", "use-texture-render",
    "allow-d3d-render", "sync-ab-with-recent-sessions", "sync-ab-tags", "filter-ab-by-intersection",
    "remote-menubar-drag-left", "remote-menubar-drag-right", "hideAbTagsPanel", "remoteMenubarState",
    "peer-sorting", "peer-tab-index", "peer-tab-order", "peer-tab-visible", "peer-card-ui-type", "current-ab-name",
    "disable-floating-window", "floating-window-size", "floating-window-untouchable",
    "floating-window-transparency", "floating-window-svg", "keep-screen-on", "disable-group-panel",
    "pre-elevate-service", "allow-remote-cm-modification", "allow-auto-record-outgoing", "video-save-directory"};

// The array size has to equal the number of names: a size too large compiles, but leaves empty
// names at the end, and an empty JSON key would then count as listed.
constexpr std::array<std::string_view, 40> kServiceKeys{
    "access-mode", "enable-keyboard", "enable-clipboard", "enable-file-transfer", "enable-camera",
    "enable-remote-printer", "enable-audio", "enable-tunnel", "enable-remote-restart", "enable-record-session",
    "enable-block-input", "allow-remote-config-modification", "allow-numeric-one-time-password",
    "enable-lan-discovery", "direct-server", "direct-access-port", "whitelist", "allow-auto-disconnect",
    "auto-disconnect-timeout", "allow-only-conn-window-open", "allow-auto-record-incoming", "enable-abr",
    "allow-remove-wallpaper", "allow-always-software-render", "allow-linux-headless", "enable-hwcodec",
    "approve-mode", "verification-method", "proxy-url", "proxy-username", "proxy-password",
    "custom-rendezvous-server", "api-server", "key", "allow-websocket", "preset-address-book-name",
    "preset-address-book-tag", "enable-directx-capture", "enable-android-software-encoding-half-scale",
    "enable-trusted-devices"};

// Searched last, and its values go to the one map that defaults and overrides share.
constexpr std::array<std::string_view, 22> kBuildInKeys{
    "display-name", "disable-udp", "preset-device-group-name", "preset-user-name", "preset-strategy-name",
    "remove-preset-password-warning", "hide-security-settings", "hide-network-settings", "hide-server-settings",
    "hide-proxy-settings", "hide-remote-printer-settings", "hide-websocket-settings", "hide-username-on-card",
    "hide-help-cards", "default-connect-password", "hide-tray", "one-way-clipboard-redirection",
    "allow-logon-screen-password", "one-way-file-transfer", "allow-https-21114", "allow-hostname-as-id",
    "register-device"};

std::string replaced(std::string_view text, char from, char to) {
    std::string out(text);
    for (char& c : out)
        if (c == from) c = to;
    return out;
}

// A key list keyed by the dash form a JSON key must have to match, giving the stored form.
using KeyList = std::map<std::string, std::string_view, std::less<>>;

// "view_only" is filed under "view-only" and gives back "view_only", while "touch-mode" maps to
// itself. The values are views of string literals, so they stay valid for the whole run. If two
// stored names had the same dash form, emplace would keep the first.
template <size_t N>
KeyList key_list(const std::array<std::string_view, N>& stored) {
    KeyList list;
    for (std::string_view s : stored) list.emplace(replaced(s, '_', '-'), s);
    return list;
}

// The zero-width space 0x200B and the byte order mark 0xFEFF are not in the set, so trimming
// leaves them in place.
bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `i` of valid UTF-8 and its length in bytes (a cut-off sequence counts as one
// character that is no white space).
std::pair<uint32_t, size_t> decode_at(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
    const uint32_t lead = b(0);
    if (lead < 0x80) return {lead, 1};
    // The lead byte alone gives the length, which is right only because callers pass valid UTF-8
    // and start on a character boundary.
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Taking all the remaining bytes as the length keeps the later reads inside the text and ends
    // the caller's loop.
    if (i + length > s.size()) return {0xFFFD, s.size() - i};
    if (lead < 0xE0) return {((lead & 0x1F) << 6) | (b(1) & 0x3F), 2};
    // The bytes E3 80 80 give 3 << 12 with two zero groups of six bits, which is 0x3000, the
    // ideographic space.
    if (lead < 0xF0) return {((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    return {((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
}

// Adds `entries` to a layer, replacing entries of the same keys.
void merge_into(config::LayerMap& layer, const TextMap& entries) {
    if (entries.empty()) return;
    // Works on a copy and puts it back with one replace, so keys that are not in `entries` keep
    // their values. A write to the layer between the two steps would be lost, which is why this
    // belongs to start-up.
    auto merged = layer.copy();
    for (const auto& [key, value] : entries) merged.insert_or_assign(key, value);
    layer.replace(std::move(merged));
}

void apply_content(const CustomClientContent& content) {
    // An absent name leaves the current one, but an empty name is set, and is_custom_client then
    // answers true.
    if (content.app_name) config::app_name_static().set(*content.app_name);
    // Defaults before overrides; display, local, service and build-in in that order, as sorted.
    merge_into(default_display_settings(), content.defaults.display);
    merge_into(config::local_default_settings(), content.defaults.local);
    merge_into(config::default_settings(), content.defaults.service);
    merge_into(override_display_settings(), content.overrides.display);
    merge_into(config::local_override_settings(), content.overrides.local);
    merge_into(config::override_settings(), content.overrides.service);
    // There is no default and override pair here: the override values have already replaced the
    // defaults in this map.
    merge_into(config::builtin_options(), content.build_in_options);
    merge_into(config::builtin_settings(), content.builtin_settings);
}

}  // namespace

// A static inside the function is built on first use, so the layer is ready however early start-up
// code asks for it.
config::LayerMap& default_display_settings() {
    static config::LayerMap layer;
    return layer;
}

config::LayerMap& override_display_settings() {
    static config::LayerMap layer;
    return layer;
}

bool is_custom_client() { return config::app_name_static().get() != "Quillmar"; }

void apply_custom_client_config(std::string_view text, std::string_view public_key) {
    // `result` holds either the full content or the failure, so nothing is half applied when a
    // step refuses the text.
    auto result = read_custom_client_config(text, public_key);
    if (auto* failure = std::get_if<CustomClientFailure>(&result)) {
        VORN_ERROR(kTarget, "{}", custom_client_failure_text(*failure));
        return;
    }
    apply_content(std::get<CustomClientContent>(result));
}

void load_custom_client_beside(const std::filesystem::path& executable, std::string_view public_key) {
    if (!executable.has_parent_path()) return;
    const auto path = executable.parent_path() / "../Resources" / "custom.txt";
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined is treated
    // like a missing file and logs nothing.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // UTF-8 has to be checked before the trimming below, since decode_at relies on valid input.
    if (!in.is_open() || in.bad() || !json::is_valid_utf8(text)) {
        VORN_ERROR(kTarget, "Failed to read custom client config");
        return;
    }
    // Editors often end a file with a line break, which the strict Base64 decoder would refuse.
    apply_custom_client_config(trim_white_space(text), public_key);
}

void load_custom_client(std::string_view public_key) {
    const auto executable = vorn_common::lib::current_exe();
    // Without a known executable path there is no place to look, and this too passes without a log
    // line.
    if (!executable) return;
    load_custom_client_beside(*executable, public_key);
}

// Walks forward over whole characters and notes where the first visible one starts and the last
// one ends. For "  ab \n" begin becomes 2 and end 4, giving "ab". The result is a view into
// `text`, so it must not outlive it.
std::string_view trim_white_space(std::string_view text) {
    size_t begin = text.size(), end = 0;
    for (size_t i = 0; i < text.size();) {
        const auto [c, length] = decode_at(text, i);
        if (!is_white_space(c)) {
            begin = std::min(begin, i);
            end = i + length;
        }
        i += length;
    }
    // Text that is empty or all white space never moves begin or end, so begin < end fails and the
    // result is empty.
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string_view custom_client_failure_text(CustomClientFailure failure) {
    // No default branch, so a compiler can warn about a new enumerator without a text. Parse
    // leaves the switch to share the final return, which also covers values outside the
    // enumeration.
    switch (failure) {
        case CustomClientFailure::Decode: return "Failed to decode custom client config";
        case CustomClientFailure::PublicKey: return "Failed to parse public key of custom client";
        case CustomClientFailure::Signature: return "Failed to dec custom client config";
        case CustomClientFailure::Parse: break;
    }
    return "Failed to parse custom client config";
}

void sort_settings_layer(const json::Content& settings, SettingsLayers& layers, TextMap& build_in) {
    static const KeyList display = key_list(kDisplayKeys), local = key_list(kLocalKeys),
                         service = key_list(kServiceKeys), build_in_keys = key_list(kBuildInKeys);
    const auto* object = settings.object();
    if (!object || object->empty()) return;
    // Byte order of the keys; of a key given twice the later value counts.
    std::map<std::string_view, const json::Content*> members;
    // The map holds views and pointers into `settings`, so nothing is copied until a value is
    // stored.
    for (const auto& m : *object) members.insert_or_assign(m.name, &m.value);
    // Order matters when two spellings meet: "-" sorts before "_", so with both "view-only" and
    // "view_only" given, the second is handled later and its value ends up in the display map.
    for (const auto& [key, value] : members) {
        const std::string* text = value->string();
        // Numbers, booleans and nested values are skipped, so an option must be written as text,
        // such as "Y".
        if (!text) continue;
        const std::pair<const KeyList*, TextMap*> lists[] = {
            {&display, &layers.display}, {&local, &layers.local}, {&service, &layers.service}, {&build_in_keys, &build_in}};
        bool listed = false;
        for (const auto& [list, target] : lists) {
            // Looks up the key as written: "view-only" is found and stored as "view_only", but
            // "view_only" itself is not found and takes the unlisted path below.
            if (auto it = list->find(key); it != list->end()) {
                (*target)[std::string(it->second)] = *text;
                listed = true;
                break;
            }
        }
        if (listed) continue;
        // A mixed key such as "a_b-c" becomes "a-b-c" and then "a_b_c", so each map gets both
        // uniform spellings but not the mixed one.
        const std::string dash = replaced(key, '_', '-');
        const std::string under = replaced(dash, '-', '_');
        for (TextMap* target : {&layers.display, &layers.local, &layers.service, &build_in}) {
            (*target)[under] = *text;
            (*target)[dash] = *text;
        }
    }
}

std::variant<CustomClientContent, CustomClientFailure> read_custom_client_config(std::string_view text,
                                                                                 std::string_view public_key) {
    using vorn_common::password_security::base64_decode;
    vorn_common::password_security::ensure_sodium();
    const auto signed_message = base64_decode(text);
    if (!signed_message) return CustomClientFailure::Decode;
    const auto key = base64_decode(public_key);
    // The length must be checked here because the verify call takes a bare pointer and reads
    // exactly that many bytes.
    if (!key || key->size() != crypto_sign_ed25519_PUBLICKEYBYTES) return CustomClientFailure::PublicKey;
    // Also keeps the subtraction below from wrapping around. A text of exactly 64 bytes passes: it
    // is a signature over an empty message, which the JSON reader then refuses.
    if (signed_message->size() < crypto_sign_ed25519_BYTES) return CustomClientFailure::Signature;
    std::string message(signed_message->size() - crypto_sign_ed25519_BYTES, '\0');
    unsigned long long message_length = 0;
    // The signed form is the 64-byte signature followed by the message, so 164 decoded bytes yield
    // a message of 100. The buffer may be read only when the call returns 0.
    if (crypto_sign_ed25519_open(reinterpret_cast<unsigned char*>(message.data()), &message_length,
                                 signed_message->data(), signed_message->size(), key->data()) != 0)
        return CustomClientFailure::Signature;
    message.resize(message_length);
    return read_custom_client_message(message);
}

std::variant<CustomClientContent, CustomClientFailure> read_custom_client_message(std::string_view message) {
    auto parsed = json::parse(message, json::Options{.max_depth = 128});
    // An array or a bare string is valid JSON but is refused as well.
    if (!parsed || !parsed->object()) return CustomClientFailure::Parse;
    // Of a member given twice the later one counts.
    std::map<std::string, json::Content> members;
    for (auto& m : *parsed->object()) members.insert_or_assign(m.name, std::move(m.value));

    CustomClientContent content;
    if (auto it = members.find("app-name"); it != members.end()) {
        if (const std::string* name = it->second.string()) content.app_name = *name;
        // Erased even when it is not text, so that the last loop sees only members without a
        // meaning of their own.
        members.erase(it);
    }
    if (auto it = members.find("default-settings"); it != members.end()) {
        sort_settings_layer(it->second, content.defaults, content.build_in_options);
        members.erase(it);
    }
    if (auto it = members.find("override-settings"); it != members.end()) {
        // Must come after the defaults: both calls write to build_in_options, and the later value
        // wins.
        sort_settings_layer(it->second, content.overrides, content.build_in_options);
        members.erase(it);
    }
    // Other members that are not text are dropped without a failure.
    for (auto& [key, value] : members)
        if (std::string* s = value.string()) content.builtin_settings[key] = std::move(*s);
    return content;
}

}  // namespace quillmar::common
