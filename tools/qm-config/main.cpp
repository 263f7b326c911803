// qm-config: a thin command line over the configuration store, for support and for tests.
// Secret values (passwords, PINs, texts to seal or open) are read from standard input, never
// from an argument, and no command prints a secret.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "libs/vorn_common/src/config/config.h"
#include "libs/vorn_common/src/config/local_config.h"
#include "libs/vorn_common/src/config/names.h"
#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/passwords.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/socks.h"
#include "libs/vorn_common/src/config/sync.h"
#include "libs/vorn_common/src/config/trusted_devices.h"
#include "libs/vorn_common/src/json_text/text_reader.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace {

namespace config = vorn_common::config;
namespace ps = vorn_common::password_security;
using Args = std::span<const std::string>;

// Exit status for a wrong call. Commands that were called properly but fail return 1.
constexpr int kUsage = 2;

// Option keys whose values are secrets: they never come from an argument and are never shown.
bool is_secret_key(std::string_view key) {
    size_t start = 0;
    while (start <= key.size()) {
        // When no dash is left, find gives npos and min turns it into the key's length. The last
        // word then ends at the end of the key, and start moves past it, which ends the loop.
        const size_t dash = std::min(key.find('-', start), key.size());
        const std::string_view word = key.substr(start, dash - start);
        if (word == "password" || word == "pin" || word == "token" || word == "secret" || word == "key") return true;
        start = dash + 1;
    }
    return false;
}

// Standard input without one trailing line end.
std::string read_stdin() {
    std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // The order matters: "abc\r\n" loses its "\n" first and then its "\r". Of two line ends, as in
    // "abc\n\n", one stays in the text.
    if (text.ends_with("\n")) text.pop_back();
    if (text.ends_with("\r")) text.pop_back();
    return text;
}

// Two digits per byte, with a leading zero: the bytes 10 and 255 give "0aff".
std::string hex(const config::Bytes& bytes) {
    std::string out;
    for (uint8_t b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// For a secret key this tells only whether there is a value. Commands that print options pass
// their values through here.
std::string shown_value(const std::string& key, const std::string& value) {
    if (!is_secret_key(key)) return value;
    return value.empty() ? "(empty)" : "(set, not shown)";
}

std::string set_or_not(bool set) { return set ? "set" : "not set"; }

// The colon is joined to the label before padding, so values start in column 21 whatever the
// label: "id:" is followed by 17 spaces.
void line(std::string_view label, std::string_view value) {
    fmt::print("{:<20}{}\n", fmt::format("{}:", label), value);
}

void print_paths() {
    line("config file", config::config_file_path(config::kConfigSuffix).string());
    line("config2 file", config::config_file_path(config::kConfig2Suffix).string());
    line("local config file", config::config_file_path(config::kLocalConfigSuffix).string());
    line("hwcodec file", config::config_file_path(config::kHwcodecSuffix).string());
    line("log directory", config::log_dir().string());
    const std::string ipc = config::ipc_path("_service");
    line("ipc socket", ipc + (config::ipc_dir_trusted(ipc) ? "" : " (directory not trusted)"));
}

// Passwords and the PIN are reduced to "set" or "not set" before they reach the output. A new line
// added here has to do the same for a secret.
int summary(Args) {
    print_paths();
    line("id", config::get_id());
    line("public key", hex(config::get_key_pair().public_key));
    line("permanent password", set_or_not(!config::get_permanent_password().empty()));
    line("unlock pin", set_or_not(!config::get_unlock_pin().empty()));
    line("key confirmed", config::get_key_confirmed() ? "yes" : "no");
    line("rendezvous server", config::get_rendezvous_server());
    line("nat type", std::to_string(config::get_nat_type()));
    line("serial", std::to_string(config::get_serial()));
    // The {:?} format quotes and escapes the text, so an empty user name shows as "" and a line
    // break inside a value cannot split the line.
    if (auto socks = config::get_socks())
        line("proxy", fmt::format("{:?} user {:?}, password {}", socks->proxy, socks->username,
                                  set_or_not(!socks->password.empty())));
    else
        line("proxy", "none");
    const config::OptionMap options = config::get_options();
    line("trusted devices", std::to_string(config::get_trusted_devices().size()));
    line("options", std::to_string(options.size()));
    for (const auto& [key, value] : options) fmt::print("  {:?} = {:?}\n", key, shown_value(key, value));
    return 0;
}

int paths(Args) {
    print_paths();
    return 0;
}

// An empty id still prints a blank line, but the status is 1, so a script can tell the cases
// apart.
int id(Args) {
    const std::string value = config::get_id();
    fmt::print("{}\n", value);
    return value.empty() ? 1 : 0;
}

int set_id(Args args) {
    config::set_id(args[0]);
    return 0;
}

int public_key(Args) {
    fmt::print("{}\n", hex(config::get_key_pair().public_key));
    return 0;
}

int get_option(Args args) {
    fmt::print("{}\n", shown_value(args[0], config::get_option(args[0])));
    return 0;
}

// set-option KEY VALUE, or set-option KEY --stdin; a secret key takes its value from stdin only.
int set_option(Args args, const std::function<void(std::string_view, std::string_view)>& set) {
    const std::string& key = args[0];
    // Tested before the secret check, because this is the way in for secrets. It also means that
    // the literal value "--stdin" can be stored only by giving it on standard input.
    if (args.size() == 2 && args[1] == "--stdin") {
        set(key, read_stdin());
        return 0;
    }
    if (args.size() != 2) return kUsage;
    // Refused before anything is stored.
    if (is_secret_key(key)) {
        std::cerr << "qm-config: the value of " << key << " is a secret: give it on standard input with --stdin\n";
        return kUsage;
    }
    set(key, args[1]);
    return 0;
}

int options(Args) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : config::get_options()) out[key] = shown_value(key, value);
    // An indent of -1 keeps the object on one line. Values may hold bytes that are not valid
    // UTF-8, on which dump would throw by default; with "replace" they become replacement
    // characters.
    fmt::print("{}\n", out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return 0;
}

int get_local(Args args) {
    fmt::print("{}\n", shown_value(args[0], config::get_local_option(args[0])));
    return 0;
}

// Having no proxy is a normal answer, so the status is 0 here too.
int socks(Args) {
    auto s = config::get_socks();
    if (!s) {
        fmt::print("none\n");
        return 0;
    }
    fmt::print("proxy {:?} user {:?} password {}\n", s->proxy, s->username, set_or_not(!s->password.empty()));
    return 0;
}

// set-socks PROXY [USERNAME], the password on standard input (empty input for none).
int set_socks(Args args) {
    // Standard input is read even when PROXY is empty. An empty PROXY then removes the setting,
    // just as clear-socks does.
    config::Socks5Server s{args[0], args.size() > 1 ? args[1] : "", read_stdin()};
    config::set_socks(s.proxy.empty() ? std::nullopt : std::optional(std::move(s)));
    return 0;
}

int clear_socks(Args) {
    config::set_socks(std::nullopt);
    return 0;
}

// The input is taken up to its end, less one line end, so a password piped in by echo equals the
// same text without a newline.
int set_password(Args) {
    config::set_permanent_password(read_stdin());
    return 0;
}

int set_unlock_pin(Args) {
    config::set_unlock_pin(read_stdin());
    return 0;
}

// The printed form is what the open command takes as its input.
int seal(Args) {
    fmt::print("{}\n", ps::encrypt_stored_value(read_stdin(), ps::kMaxSecretChars));
    return 0;
}

// Opens a stored form from standard input; says only whether it opens, never the secret.
int open(Args) {
    // Only the flag is kept from the result. The exit status repeats the answer for scripts: 0
    // when it opens, 1 when it does not.
    const bool opens = ps::decrypt_stored_value(read_stdin()).decrypted;
    fmt::print("{}\n", opens ? "opens on this machine" : "does not open on this machine");
    return opens ? 0 : 1;
}

// Config and Config2 in their JSON form, without the password, the unlock PIN, the proxy password
// and the secret key.
int records(Args) {
    nlohmann::ordered_json c = config::config_to_json(config::get_config());
    c.erase("password");
    // The first half of the pair is the secret key. It is emptied rather than erased, so that the
    // public key keeps its place at index 1.
    c["key_pair"][0] = nlohmann::ordered_json::array();
    nlohmann::ordered_json c2 = config::config2_to_json(config::get_config2());
    c2.erase("unlock_pin");
    // Erasing by key throws on a JSON value that is not an object, such as null, hence the check.
    if (c2["socks"].is_object()) c2["socks"].erase("password");
    fmt::print("{}\n", config::compact_json(nlohmann::ordered_json::array({c, c2})));
    return 0;
}

// Replaces both records by the pair read from standard input, as a SyncConfig message does.
int sync_set(Args) {
    const std::string text = read_stdin();
    vorn_common::json_text::TextReader reader(text);
    auto pair = config::config_pair_from_json(reader);
    // finish() reports text left over after the pair. Its error replaces the parsed pair, so input
    // with a valid start and a bad tail changes nothing.
    if (pair)
        if (auto end = reader.finish(); !end) pair = end.error();
    if (!pair) {
        std::cerr << "qm-config: unreadable pair: " << pair.error().text << "\n";
        return 1;
    }
    // The records are stored one after the other, and the second is tried whatever the first
    // returned. An unchanged record is reported but is no failure: the status stays 0.
    const bool config_replaced = config::set_config(std::move(pair->config));
    const bool config2_replaced = config::set_config2(std::move(pair->config2));
    fmt::print("config {}, config2 {}\n", config_replaced ? "replaced" : "unchanged",
               config2_replaced ? "replaced" : "unchanged");
    return 0;
}

int trusted_devices(Args) {
    fmt::print("{}\n", config::get_trusted_devices_json());
    return 0;
}

// The limits count the arguments after the command name. main checks them before calling run, and
// the commands rely on that when they index their arguments without a check of their own.
struct Command {
    const char* usage;
    size_t min_args;
    size_t max_args;
    std::function<int(Args)> run;
};

// Built on the first call and constant from then on. The map is sorted by name, which is also the
// order of the usage list. A new command needs only an entry here, with limits that cover each
// index it reads.
const std::map<std::string, Command, std::less<>>& commands() {
    static const std::map<std::string, Command, std::less<>> table{
        {"summary", {"summary", 0, 0, summary}},
        {"paths", {"paths", 0, 0, paths}},
        {"id", {"id", 0, 0, id}},
        {"set-id", {"set-id ID", 1, 1, set_id}},
        {"public-key", {"public-key", 0, 0, public_key}},
        {"get-option", {"get-option KEY", 1, 1, get_option}},
        {"set-option",
         {"set-option KEY (VALUE | --stdin)", 2, 2,
          [](Args a) { return set_option(a, [](auto k, auto v) { config::config_set_option(k, v); }); }}},
        {"options", {"options", 0, 0, options}},
        {"get-local", {"get-local KEY", 1, 1, get_local}},
        {"set-local",
         {"set-local KEY (VALUE | --stdin)", 2, 2,
          [](Args a) { return set_option(a, [](auto k, auto v) { config::set_local_option(k, v); }); }}},
        {"socks", {"socks", 0, 0, socks}},
        {"set-socks", {"set-socks PROXY [USERNAME]   (password on stdin)", 1, 2, set_socks}},
        {"clear-socks", {"clear-socks", 0, 0, clear_socks}},
        {"set-password", {"set-password   (password on stdin)", 0, 0, set_password}},
        {"set-unlock-pin", {"set-unlock-pin   (PIN on stdin)", 0, 0, set_unlock_pin}},
        {"records", {"records   (Config and Config2 as JSON, secrets left out)", 0, 0, records}},
        {"sync-set", {"sync-set   (the JSON pair [Config, Config2] on stdin)", 0, 0, sync_set}},
        {"trusted-devices", {"trusted-devices", 0, 0, trusted_devices}},
        {"seal", {"seal   (text on stdin; prints its stored form)", 0, 0, seal}},
        {"open", {"open   (stored form on stdin; tells whether it opens)", 0, 0, open}},
    };
    return table;
}

int usage() {
    std::cerr << "usage: qm-config [--app-name NAME] COMMAND [ARGS]\ncommands:\n";
    for (const auto& [name, command] : commands()) std::cerr << "  " << command.usage << "\n";
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Recognised only as the first argument and only with a name after it. The name is set before
    // the command runs, so the whole run works under one name. A lone "--app-name" is looked up as
    // a command, is not found and leads to the usage text.
    if (args.size() >= 2 && args[0] == "--app-name") {
        config::app_name_static().set(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();
    auto it = commands().find(args[0]);
    if (it == commands().end()) return usage();
    // A view into args, which must not be changed from here on.
    const Args rest = Args(args).subspan(1);
    if (rest.size() < it->second.min_args || rest.size() > it->second.max_args) return usage();

    // Log lines go to standard error, so standard output holds just the command's result and can
    // be piped on.
    vorn_common::log::log_to_stderr(vorn_common::log::Level::Warn);
    // The status is kept, not returned at once, so that failing commands also pass through the
    // wait below.
    const int status = it->second.run(rest);
    // A key pair made by this run is stored by a thread of its own: wait for it before exiting.
    config::Store::global().wait_for_pending_stores();
    std::fflush(stdout);
    return status;
}
