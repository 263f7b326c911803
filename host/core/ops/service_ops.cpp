// The operations that reach the service: global options, start-up, identity, passwords, the
// unlock PIN, trusted devices, two-factor authentication, the bot and the proxy.

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "host/core/state/service/service_launcher.h"
#include "libs/vorn_common/src/log/log.h"
#include "libs/vorn_common/src/password_security/stored_secret.h"

namespace quillmar::core {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Global options whose values are secrets: the core stores them in the stored-secret form, so
// the service's settings file never holds them in the clear.
bool isSecretOption(const std::string& key) { return key == "2fa" || key == "bot"; }

// Strips whitespace, as std::isspace sees it, from both ends and leaves the inside alone: " a b "
// becomes "a b". Text of nothing but whitespace is emptied by the first erase, and the second then
// has nothing to remove. The lambda takes unsigned char because std::isspace is undefined for
// negative char values, which UTF-8 bytes can be.
std::string trimmed(std::string text) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// Translation keys of the core's own answers.
constexpr const char* kUnlockPinFailed = "Failed to set the PIN";
constexpr const char* kChangeIdFailed = "Failed to change the ID";
constexpr const char* kServiceNotRunning = "Service is not running";

constexpr std::chrono::milliseconds kUnlockPinLimit{1000};
// The ID change runs on the worker after its reply has gone out, so this longer limit holds up
// queued work and not a window's loop.
constexpr std::chrono::milliseconds kChangeIdLimit{10'000};
constexpr std::chrono::milliseconds kServicePoll{100};

}  // namespace

// --- Global options --------------------------------------------------------------------------

std::string QuillmarCore::storedGlobalValue(const std::string& key, const std::string& value) {
    // Empty text stays empty instead of being sealed, so a cleared "2fa" or "bot" is stored as
    // empty and openedGlobalSecret reads it as absent.
    if (!isSecretOption(key) || value.empty()) return value;
    return m_codec.sealSecret(value);
}

// The counterpart of storedGlobalValue. Nothing stored, text the codec cannot open and a secret
// that opens to empty text all give nullopt, so a caller that gets a value has a non-empty secret.
std::optional<std::string> QuillmarCore::openedGlobalSecret(const std::string& key) {
    std::string stored = m_options.get(key);
    if (stored.empty()) return std::nullopt;
    auto opened = m_codec.openSecret(stored);
    if (!opened || opened->empty()) return std::nullopt;
    return opened;
}

// Refreshes first if the options have not been synced yet. The outcome of that refresh is not
// checked, so the answer is then whatever m_options holds. The value comes back as stored: "2fa"
// and "bot" are in their sealed form here, and openedGlobalSecret is what opens them.
void QuillmarCore::mainGetOption(Reply<std::string> reply, std::string key) {
    later(std::move(reply), [this, key](Reply<std::string>& r) {
        if (!m_options.synced()) m_options.refresh();
        r.ok(m_options.get(key));
    });
}

// Answers on the calling thread and, unlike mainGetOption, asks for no refresh first, so before
// the first sync it gives what m_options holds at that moment.
SyncResult<std::string> QuillmarCore::mainGetOptionSync(std::string key) { return m_options.get(key); }

void QuillmarCore::mainGetOptions(Reply<std::string> reply) {
    later(std::move(reply), [this](Reply<std::string>& r) {
        if (!m_options.synced()) m_options.refresh();
        r.ok(json(m_options.all()).dump());
    });
}

void QuillmarCore::mainSetOption(Reply<void> reply, std::string key, std::string value) {
    if (key.empty()) return reply.error(kBadArgumentCode, "main_set_option: empty key");
    later(std::move(reply), [this, key, value](Reply<void>& r) {
        // The value is sealed before it reaches m_options, so the options hold the same sealed
        // form that is written. The status of set becomes the reply.
        answer(r, m_options.set(key, storedGlobalValue(key, value)));
    });
}

void QuillmarCore::optionSynced(Reply<bool> reply) {
    // Asked on the worker, so a call made while mainInit is still at work is answered after that
    // has finished.
    later(std::move(reply), [this](Reply<bool>& r) { r.ok(m_options.synced()); });
}

// Renews the copies of the unlock PIN and the proxy that mainGetUnlockPin and proxy() read without
// asking the service. Each value is fetched before the lock is taken, so m_stateMutex is not held
// during a service call. A failed read leaves the old copy in place, while a successful read that
// finds no value clears it: the PIN to empty text, the proxy to nullopt.
void QuillmarCore::refreshMirrors() {
    if (auto pin = m_service.config("unlock-pin"); pin.ok()) {
        std::lock_guard lock(m_stateMutex);
        m_unlockPin = pin->value_or(std::string());
    }
    if (auto socks = m_service.socks(); socks.ok()) {
        std::lock_guard lock(m_stateMutex);
        m_proxy = *socks;
    }
}

// Gives the last proxy read from the service without asking again. With no proxy held the result
// is a default ProxySettings, so a caller cannot tell "none set" from "not read yet".
state::ProxySettings QuillmarCore::proxy() {
    std::lock_guard lock(m_stateMutex);
    return m_proxy.value_or(state::ProxySettings{});
}

// --- Start-up --------------------------------------------------------------------------------

void QuillmarCore::setOnce(std::optional<std::string>& slot, std::string value) {
    // The first window's start-up sets it; the start-up of every later window changes nothing.
    std::lock_guard lock(m_stateMutex);
    // The test is whether the slot was set, not whether it has text: if the first call hands over
    // "" and a second one "abc", the slot stays "". Readers therefore treat an empty value as
    // missing and go on to their fallbacks.
    if (!slot) slot = std::move(value);
}

void QuillmarCore::mainDeviceId(Reply<void> reply, std::string id) {
    setOnce(m_deviceId, std::move(id));
    reply.ok();
}

void QuillmarCore::mainDeviceName(Reply<void> reply, std::string name) {
    setOnce(m_deviceName, std::move(name));
    reply.ok();
}

void QuillmarCore::mainSetHomeDir(Reply<void> reply, std::string home) {
    setOnce(m_homeDir, std::move(home));
    reply.ok();
}

void QuillmarCore::mainGetHomeDir(Reply<std::string> reply) {
    std::string home;
    {
        std::lock_guard lock(m_stateMutex);
        home = m_homeDir.value_or(std::string());
    }
    // The directory handed over at start-up comes first, then the one from the environment, then
    // the account's. An empty text counts as missing at each step, and the reply is empty if all
    // three are. The lock is already released when the facts are read.
    if (home.empty()) home = m_store.facts()->env_home().value_or(std::string());
    if (home.empty()) home = m_store.facts()->account_home().value_or(std::string());
    reply.ok(home);
}

void QuillmarCore::mainInit(Reply<void> reply, std::string, std::string) {
    // Every window calls it; the first one initialises, on the worker, so the calls of later
    // windows answer once that is done and change nothing. The core keeps nothing in the
    // application directory, and the custom-client text is always empty.
    later(std::move(reply), [this](Reply<void>& r) {
        {
            // The flag is tested and set under one lock, so two calls cannot both initialise. The
            // block ends before the wait for the service, which would otherwise keep out
            // everything else that needs m_stateMutex.
            std::lock_guard lock(m_stateMutex);
            if (m_initDone) return r.ok();
            m_initDone = true;
        }
        // The probe is a real read of the options: when it succeeds, its result is adopted at
        // once, so a service that answers has also filled m_options. Each read waits for the time
        // passed in or kServiceTimeout, whichever is shorter, so one slow read does not overrun
        // the limit for start-up.
        bool answered = state::ensureServiceAnswers(
            [this](std::chrono::milliseconds left) {
                auto options = m_service.readOptions(std::min(left, state::kServiceTimeout));
                if (!options.ok()) return false;
                m_options.adopt(std::move(options.value()));
                return true;
            },
            m_setup.serviceProgram, m_setup.initLimit, kServicePoll);
        if (answered) refreshMirrors();
        // Refreshing starts even if the service did not answer, so a service that comes up later
        // is still picked up. For the same reason the reply is ok either way, and mainGetError is
        // the call that tells whether the service runs.
        m_options.startRefreshing(m_setup.refreshInterval, [this] { refreshMirrors(); });
        r.ok();
    });
}

void QuillmarCore::mainStartService(Reply<void> reply) {
    // Incoming sessions are accepted unless "stop-service" is on; starting the service clears it.
    later(std::move(reply), [this](Reply<void>& r) { answer(r, m_options.set("stop-service", "")); });
}

void QuillmarCore::mainStartIpcUrlServer(Reply<void> reply) {
    // The host program serves the hand-over of links from a second start (its link listener);
    // the core has no server of its own to start.
    reply.ok();
}

void QuillmarCore::mainOnMainWindowClose(Reply<void> reply) {
    // Every change is in its file by the time its call answered: nothing is left to save.
    reply.ok();
}

void QuillmarCore::sendUrlScheme(Reply<void> reply, std::string url) {
    // A link for the main window: to its stream when it is a window of this process.
    if (m_events.toMain(eventJson("on_url_scheme_received", {{"url", url}})) == 0)
        return reply.error(kInternalCode, "send_url_scheme: no main window in this process takes the link");
    reply.ok();
}

// --- Identity --------------------------------------------------------------------------------

void QuillmarCore::mainGetBuildDate(Reply<std::string> reply) { reply.ok(std::string(__DATE__ " " __TIME__)); }

// The name is captured as a bare pointer and read later on the worker, so it must outlive this
// call. The callers pass string literals, which do; the c_str() of a local string would not.
void QuillmarCore::answerConfig(Reply<std::string> reply, const char* name) {
    // A value the service does not have (no fingerprint before the key is confirmed, no device
    // chosen) reads as the empty text.
    later(std::move(reply), [this, name](Reply<std::string>& r) {
        auto value = m_service.config(name);
        if (!value.ok()) return fail(r, value.error());
        r.ok(value->value_or(std::string()));
    });
}

void QuillmarCore::mainGetMyId(Reply<std::string> reply) { answerConfig(std::move(reply), "id"); }

std::string QuillmarCore::machineUuid() {
    // The platform's system GUID that start-up handed over, else the machine identifier.
    std::string id;
    {
        std::lock_guard lock(m_stateMutex);
        id = m_deviceId.value_or(std::string());
    }
    if (id.empty()) id = m_store.facts()->machine_id().value_or(std::string());
    // An identifier of exactly 32 hex digits is rewritten in lower case with dashes after 8, 12,
    // 16 and 20 digits: "0123456789ABCDEF0123456789ABCDEF" becomes
    // "01234567-89ab-cdef-0123-456789abcdef". Text of another shape, such as one that already has
    // dashes, is returned unchanged, letter case included.
    bool hex32 = id.size() == 32 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (!hex32) return id;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

void QuillmarCore::mainGetUuid(Reply<std::string> reply) { reply.ok(machineUuid()); }

void QuillmarCore::mainGetFingerprint(Reply<std::string> reply) { answerConfig(std::move(reply), "fingerprint"); }

// Replies before the change is made; the outcome is polled with mainGetAsyncStatus. A single space
// means the change is under way, empty text means it succeeded, and kChangeIdFailed means it did
// not.
void QuillmarCore::mainChangeId(Reply<void> reply, std::string newId) {
    uint64_t serial;
    {
        // Taken before the reply: a status query sent after this call never sees an earlier
        // change's outcome.
        std::lock_guard lock(m_stateMutex);
        // The serial ties an outcome to its change. If change 1 is still running when change 2 is
        // asked for, the serial is 2 when the first ends, so its outcome is dropped and the status
        // stays " " until the second ends.
        serial = ++m_changeIdSerial;
        m_changeIdStatus = " ";
    }
    reply.ok();
    m_worker.post([this, serial, newId] {
        auto stored = m_service.setConfig("id", newId, kChangeIdLimit);
        std::string outcome;
        if (!stored.ok()) {
            VORN_WARN(kLogTarget, "changing the ID failed: {}", stored.error().text);
            outcome = kChangeIdFailed;
        } else if (stored->value_or(std::string()) != newId) {
            // The call itself succeeded, but the service answers with the value it now has.
            // Anything other than the requested ID counts as a failure.
            outcome = kChangeIdFailed;
        }
        std::lock_guard lock(m_stateMutex);
        // The lock is taken after the service call, so status polls are not held up for the length
        // of the change.
        if (serial == m_changeIdSerial) m_changeIdStatus = outcome;
    });
}

// Reads the status on the calling thread and not through the worker, which may be busy with the
// very change being asked about.
void QuillmarCore::mainGetAsyncStatus(Reply<std::string> reply) {
    std::lock_guard lock(m_stateMutex);
    reply.ok(m_changeIdStatus);
}

void QuillmarCore::mainCheckConnectStatus(Reply<void> reply) {
    later(std::move(reply), [this](Reply<void>& r) {
        // Failed reads are not reported: refreshMirrors keeps the old copies and the reply is ok.
        refreshMirrors();
        r.ok();
    });
}

void QuillmarCore::mainGetConnectStatus(Reply<std::string> reply) {
    later(std::move(reply), [this](Reply<std::string>& r) {
        auto count = m_service.videoConnCount();
        // A failed count is not an error for the caller. It goes on as nullopt, so
        // connectStatusJson can tell an unreachable service from one with zero connections.
        r.ok(m_facts.connectStatusJson(count.ok() ? std::optional<int64_t>(count.value()) : std::nullopt));
    });
}

void QuillmarCore::mainGetError(Reply<std::string> reply) {
    later(std::move(reply), [this](Reply<std::string>& r) {
        // The ID is read as a probe, and its value is not looked at. A service that answers but
        // has no ID yet still counts as running.
        r.ok(m_service.config("id").ok() ? std::string() : std::string(kServiceNotRunning));
    });
}

void QuillmarCore::cmGetConfig(Reply<std::string> reply, std::string name) {
    if (name != "hide_cm") return reply.error(kBadArgumentCode, "cm_get_config: unknown name " + name);
    answerConfig(std::move(reply), "hide_cm");
}

// The member pointer chooses which time is read, so several operations can share this one body.
// The target is captured by reference and written later on the worker, so it must live as long as
// the core does; a caller's local variable would be gone by then.
void QuillmarCore::fetchTime(Reply<void> reply, vorn_common::Result<int64_t> (state::ServiceClient::*read)(),
                             std::atomic<double>& into) {
    // Fetched now, read back by the caller a moment later (the click and mouse guards).
    later(std::move(reply), [this, read, &into](Reply<void>& r) {
        auto time = (m_service.*read)();
        if (!time.ok()) return fail(r, time.error());
        // Stored before the reply, so a caller that waits for the reply reads the new time. After
        // a failed read the earlier value stays.
        into = static_cast<double>(time.value());
        r.ok();
    });
}

// The connection manager's device is kept by the service and read on the worker; the other one is
// a local option and is answered at once. setVoiceCallInputDevice divides them the same way, so a
// value is read from where it was written.
void QuillmarCore::getVoiceCallInputDevice(Reply<std::string> reply, bool isCm) {
    if (!isCm) return reply.ok(m_local.option("voice-call-input"));
    answerConfig(std::move(reply), "voice-call-input");
}

void QuillmarCore::setVoiceCallInputDevice(Reply<void> reply, bool isCm, std::string device) {
    if (!isCm) {
        m_local.setOption("voice-call-input", device);
        return reply.ok();
    }
    later(std::move(reply), [this, device](Reply<void>& r) {
        auto stored = m_service.setConfig("voice-call-input", device);
        if (!stored.ok()) return fail(r, stored.error());
        r.ok();
    });
}

// --- Passwords and the PIN -------------------------------------------------------------------

void QuillmarCore::mainGetTemporaryPassword(Reply<std::string> reply) {
    answerConfig(std::move(reply), "temporary-password");
}

void QuillmarCore::mainUpdateTemporaryPassword(Reply<void> reply) {
    later(std::move(reply), [this](Reply<void>& r) {
        // No password travels with this request and none comes back in the reply;
        // mainGetTemporaryPassword reads the one in force afterwards.
        auto updated = m_service.setConfig("temporary-password", "");
        if (!updated.ok()) return fail(r, updated.error());
        r.ok();
    });
}

void QuillmarCore::mainGetPermanentPassword(Reply<std::string> reply) {
    answerConfig(std::move(reply), "permanent-password");
}

void QuillmarCore::mainSetPermanentPassword(Reply<void> reply, std::string password) {
    // Trimmed before the task is queued, so " abc " is stored as "abc" and a password of nothing
    // but spaces is sent as empty text.
    later(std::move(reply), [this, password = trimmed(password)](Reply<void>& r) {
        auto stored = m_service.setConfig("permanent-password", password);
        if (!stored.ok()) return fail(r, stored.error());
        r.ok();
    });
}

void QuillmarCore::isPresetPassword(Reply<bool> reply) {
    std::string preset = m_profile.presetPassword();
    // Without this check an empty preset would equal a missing permanent password, which reads as
    // empty text below, and the answer would be true.
    if (preset.empty()) return reply.ok(false);
    later(std::move(reply), [this, preset](Reply<bool>& r) {
        auto password = m_service.config("permanent-password");
        if (!password.ok()) return fail(r, password.error());
        r.ok(password->value_or(std::string()) == preset);
    });
}

// Gives the copy kept in m_unlockPin and does not ask the service. The copy changes when
// mainSetUnlockPin succeeds or refreshMirrors reads a new value.
SyncResult<std::string> QuillmarCore::mainGetUnlockPin() {
    std::lock_guard lock(m_stateMutex);
    return m_unlockPin;
}

SyncResult<std::string> QuillmarCore::mainSetUnlockPin(std::string pin) {
    // The one synchronous write to the service, bounded so the window's loop waits at most 1 s.
    auto stored = m_service.setConfig("unlock-pin", pin, kUnlockPinLimit);
    // The service must answer with the very PIN that was sent; a different or missing value is a
    // failure too. The result is empty text on success and a translation key on failure, and
    // m_unlockPin is touched on success alone.
    if (!stored.ok() || stored->value_or(std::string()) != pin) {
        if (!stored.ok()) VORN_WARN(kLogTarget, "setting the unlock PIN failed: {}", stored.error().text);
        return std::string(kUnlockPinFailed);
    }
    std::lock_guard lock(m_stateMutex);
    m_unlockPin = pin;
    return std::string();
}

SyncResult<uint64_t> QuillmarCore::mainMaxEncryptLen() {
    return static_cast<uint64_t>(vorn_common::password_security::kMaxSecretChars);
}

// --- Trusted devices -------------------------------------------------------------------------

void QuillmarCore::mainGetTrustedDevices(Reply<std::string> reply) { answerConfig(std::move(reply), "trusted-devices"); }

void QuillmarCore::mainRemoveTrustedDevices(Reply<void> reply, std::string text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so is refused below like other bad input.
    auto list = json::parse(text, nullptr, false);
    std::vector<std::vector<uint8_t>> hwids;
    bool valid = list.is_array();
    for (const auto& hwid : valid ? list : json::array()) {
        std::vector<uint8_t> bytes;
        valid = valid && hwid.is_array();
        for (const auto& b : valid ? hwid : json::array()) {
            // The order of the tests matters: get would throw on a text or an object, so the
            // integer check comes first. One bad entry spoils the whole request: in
            // [[1,255],[256]] the 256 clears valid, and nothing is removed. An empty list is valid
            // and goes to the service with no hwids.
            valid = valid && b.is_number_integer() && b.get<int64_t>() >= 0 && b.get<int64_t>() <= 255;
            if (valid) bytes.push_back(static_cast<uint8_t>(b.get<int64_t>()));
        }
        hwids.push_back(std::move(bytes));
    }
    if (!valid) return reply.error(kBadArgumentCode, "main_remove_trusted_devices: not a list of hwid byte lists");
    later(std::move(reply), [this, hwids](Reply<void>& r) {
        auto removed = m_service.removeTrustedDevices(hwids);
        if (!removed.ok()) return fail(r, removed.error());
        // The service does not answer the removal; reading the list after it confirms it.
        auto devices = m_service.config("trusted-devices");
        // The check is that the service still answers; the list it gives is not compared with the
        // hwids.
        if (!devices.ok()) return fail(r, devices.error());
        r.ok();
    });
}

void QuillmarCore::mainClearTrustedDevices(Reply<void> reply) {
    later(std::move(reply), [this](Reply<void>& r) {
        auto cleared = m_service.clearTrustedDevices();
        if (!cleared.ok()) return fail(r, cleared.error());
        // The clearing is confirmed by a read, as in mainRemoveTrustedDevices.
        auto devices = m_service.config("trusted-devices");
        if (!devices.ok()) return fail(r, devices.error());
        r.ok();
    });
}

// --- Two-factor authentication and the bot ---------------------------------------------------

void QuillmarCore::mainGenerate2Fa(Reply<std::string> reply) {
    later(std::move(reply), [this](Reply<std::string>& r) {
        auto id = m_service.config("id");
        // The account is part of what generate is given, but a failed read of the ID does not stop
        // the set-up: the account is then empty.
        std::string account = id.ok() ? id->value_or(std::string()) : std::string();
        r.ok(m_twoFactor.generate(m_profile.appName(), account));
    });
}

void QuillmarCore::mainVerify2Fa(Reply<bool> reply, std::string code) {
    // The code is checked against the secret m_twoFactor holds from mainGenerate2Fa, so that call
    // has to come first. The division turns milliseconds into whole seconds: 90,500 ms becomes 90
    // s. A wrong code is answered with false, not an error, and the stored "2fa" option stays as
    // it was, so a set-up that is abandoned changes nothing.
    auto secret = m_twoFactor.verify(code, nowMs() / 1000);
    if (!secret) return reply.ok(false);
    later(std::move(reply), [this, secret = *secret](Reply<bool>& r) {
        auto stored = m_options.set("2fa", storedGlobalValue("2fa", secret));
        if (!stored.ok()) return fail(r, stored.error());
        r.ok(true);
    });
}

SyncResult<bool> QuillmarCore::mainHasValid2FaSync() {
    auto secret = openedGlobalSecret("2fa");
    // A stored value is not enough: it must open and also be usable as a TOTP secret. For the bot,
    // below, opening to a non-empty text is enough.
    return secret && state::isUsableTotpSecret(*secret);
}

SyncResult<bool> QuillmarCore::mainHasValidBotSync() { return openedGlobalSecret("bot").has_value(); }

void QuillmarCore::mainVerifyBot(Reply<std::string> reply, std::string) {
    // Verifying a token means asking the messaging service, which this core cannot reach; the
    // answer is the error text the dialog shows.
    reply.ok(std::string(kNotSupported));
}

// --- Proxy and servers -----------------------------------------------------------------------

void QuillmarCore::mainGetSocks(Reply<std::vector<std::string>> reply) {
    later(std::move(reply), [this](Reply<std::vector<std::string>>& r) {
        auto socks = m_service.socks();
        if (!socks.ok()) return fail(r, socks.error());
        {
            std::lock_guard lock(m_stateMutex);
            m_proxy = *socks;
        }
        // The caller tells the cases apart by length: an empty list means no proxy, otherwise
        // there are three entries in the order address, username, password.
        if (!*socks) return r.ok(std::vector<std::string>{});
        r.ok(std::vector<std::string>{(*socks)->address, (*socks)->username, (*socks)->password});
    });
}

void QuillmarCore::mainSetSocks(Reply<void> reply, std::string proxy, std::string username, std::string password) {
    state::ProxySettings socks{trimmed(proxy), trimmed(username), trimmed(password)};
    // An empty address passes unchecked and is sent on to the service; a non-empty one has to
    // parse before anything is queued.
    if (!socks.address.empty() && !state::parseProxyAddress(socks.address).ok())
        return reply.error(kBadArgumentCode, "main_set_socks: invalid proxy address");
    later(std::move(reply), [this, socks](Reply<void>& r) {
        auto stored = m_service.setSocks(socks);
        if (!stored.ok()) return fail(r, stored.error());
        // The service does not answer the change; reading the proxy back confirms it.
        auto now = m_service.socks();
        if (!now.ok()) return fail(r, now.error());
        std::lock_guard lock(m_stateMutex);
        // The copy is taken from what the service reports and not from what was sent, so proxy()
        // agrees with the service even if it stored something else.
        m_proxy = *now;
        r.ok();
    });
}

void QuillmarCore::mainGetProxyStatus(Reply<bool> reply) {
    later(std::move(reply), [this](Reply<bool>& r) {
        auto socks = m_service.socks();
        if (!socks.ok()) return fail(r, socks.error());
        std::lock_guard lock(m_stateMutex);
        m_proxy = *socks;
        // True means that a proxy is set; whether it can be reached is not tested.
        r.ok(socks->has_value());
    });
}

void QuillmarCore::mainTestIfValidServer(Reply<std::string> reply, std::string server, bool) {
    reply.ok(state::checkServerAddress(trimmed(server)));
}

void QuillmarCore::mainIsUsingPublicServer(Reply<bool> reply) {
    later(std::move(reply), [this](Reply<bool>& r) {
        if (!m_options.synced()) m_options.refresh();
        // An unset or blank custom server means the public one is in use. The trimming makes a
        // value of spaces count as unset.
        r.ok(trimmed(m_options.get("custom-rendezvous-server")).empty());
    });
}

}  // namespace quillmar::core
