/*
 * Runs the window's account steps as coroutines that talk to the core through the bridge and to
 * the account server over HTTP. The token and the user's JSON live in the core's local options,
 * while userName mirrors the user and decides isLogin(). A step holds the session object strongly
 * only between waits and the bridge weakly, and looks at them again after a wait before it uses
 * them. A rejected refresh and a log-out go through reset(); an accepted refresh and a login reply
 * with token and user go through applyUser(). Log-out races its request against a timer.
 */
#include "ui/models/user_model.h"

#include <QUrl>

#include <coroutine>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/ranges.h>

#include "libs/vorn_common/src/log/log.h"
#include "ui/generated_bridge/port_registry.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/http_service.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::model {

namespace {

using Impl = bridge::QuillmarImpl;
using bridge::Future;

constexpr const char* kTarget = "ui::user_model";
// Keys of the core's local options: storeSignIn() writes the token and optionally the user,
// reset() empties both.
const QString kAccessToken = QStringLiteral("access_token");
const QString kUserInfo = QStringLiteral("user_info");

// The window's one current-user request in flight.
struct CurrentUserGuard {
    explicit CurrentUserGuard(UiInstance&) {}
    // True from just before refreshCurrentUser() sends its request until the reply has been
    // handled. A refresh that finds it true returns at once and pulls nothing.
    bool inFlight = false;
};

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Throws on text that is not JSON and also on valid JSON of another kind, such as [] or 3, so that
// callers can look up keys in the result without a further check.
nlohmann::json decodeObject(const QByteArray& body) {
    nlohmann::json json = nlohmann::json::parse(body.begin(), body.end());
    if (!json.is_object()) throw vorns::PayloadError("the body is not a JSON object");
    return json;
}

// A JSON string comes back without its quotes, and anything else as its JSON text: "abc" gives
// abc, 42 gives 42. So an error or name that is not a string can still be shown.
std::string valueText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Sent as text: the proxied path carries text bodies only.
QString deviceBody(const QString& id, const QString& uuid) {
    nlohmann::ordered_json body{{"id", id.toStdString()}, {"uuid", uuid.toStdString()}};
    return QString::fromStdString(body.dump());
}

// The log-out request against the 2 s limit: whichever ends first resumes the waiter once.
// `dropped` says the limit's timer went away unfired (the timers shut down), so the waiter must not
// run on into the window.
struct LogOutRace {
    // Empty until a coroutine suspends on the race, and empty again once it is resumed.
    std::coroutine_handle<> waiter{};
    bool ended = false;
    bool dropped = false;
    std::optional<QString> error{};

    // Resumes the waiter inside this call, so `ended` is set and the handle taken out first:
    // whatever the waiter sets off finds the race over. Callers write `error` and `dropped` before
    // calling, because the waiter reads them before this returns.
    void end() {
        if (ended) return;
        ended = true;
        if (waiter) std::exchange(waiter, {}).resume();
    }
    auto operator co_await() {
        struct Awaiter {
            LogOutRace& race;
            // The request can end before anyone waits. end() then finds no handle to resume, and
            // the waiter goes straight on here instead of suspending for good.
            bool await_ready() const noexcept { return race.ended; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { race.waiter = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
};

// The window's bridge, held weakly across every wait so that the coroutines and their requests
// end when the window goes: a closing window releases its bridge while its session objects may
// still be held by a step that waits.
std::weak_ptr<Impl> heldBridge(FFI& ffi) { return native_model::PlatformFFI::of(ffi.instance()).sharedBind(); }

// Calls `op` with `args` on the window's bridge while the window still holds it and is open;
// none once it released it or closed. The bridge is not kept past the call: a wait on the answer
// keeps nothing of the window, and the next call takes the bridge again.
template <class Op, class... Args>
auto onBridge(const std::weak_ptr<Impl>& held, Op op, Args&&... args)
    -> std::optional<std::invoke_result_t<Op, Impl&, Args...>> {
    // The strong reference lasts for this one call. `op` must return a value, a Future<void>
    // included, since there is no std::optional<void>; an empty result therefore means that the
    // call was not made.
    const std::shared_ptr<Impl> core = held.lock();
    if (!core || bridge::PortRegistry::process().isWindowClosed(core->windowId())) {
        VORN_DEBUG(kTarget, "the window's bridge is gone; the account step ends");
        return std::nullopt;
    }
    return std::invoke(op, *core, std::forward<Args>(args)...);
}

// The 2 s limit's side of the race, held by the timer's callback. It ends the race when the timer
// fires, and also when the last copy of the callback goes unfired: timers that are dropped with the
// request still pending would otherwise leave the waiting frame suspended for ever.
class LogOutLimit {
  public:
    explicit LogOutLimit(std::shared_ptr<LogOutRace> race) : m_race(std::move(race)) {}
    // Not copyable: the destructor of one copy would end the race as dropped while another still
    // waited to fire. The timer's callback shares a single object through a shared_ptr.
    LogOutLimit(const LogOutLimit&) = delete;
    LogOutLimit& operator=(const LogOutLimit&) = delete;
    ~LogOutLimit() {
        // After a normal end, by the request or by fire(), the callback's going away means
        // nothing.
        if (m_fired || m_race->ended) return;
        m_race->dropped = true;
        m_race->end();
    }

    void fire() {
        m_fired = true;
        // The text is set only while the race is open, so that a late limit does not replace the
        // request's own error. With kLogOutWaitMs at 2000 it reads "timed out after 2000 ms".
        if (!m_race->ended) m_race->error = QStringLiteral("timed out after %1 ms").arg(UserModel::kLogOutWaitMs);
        m_race->end();
    }

  private:
    std::shared_ptr<LogOutRace> m_race;
    bool m_fired = false;
};

// Status 0 marks a failure without an HTTP status behind it; login() uses it as well for an error
// carried in a 200 reply.
vorns::RequestException windowGone() { return vorns::RequestException(0, QStringLiteral("the window is gone")); }

// Takes its arguments by value because it is spawned and can outlast the log-out that started it,
// once the limit has won. The reply's status is not read here: only an exception becomes the
// race's error.
QCoro::Task<> sendLogOut(std::shared_ptr<LogOutRace> race, std::weak_ptr<Impl> core, QUrl url,
                         utils::HttpHeaders headers, QString body) {
    try {
        QCoro::Task<utils::HttpResponse> request =
            http_service::post(std::move(core), std::move(url), std::move(headers), utils::HttpBody(std::move(body)));
        co_await std::move(request);
    } catch (const std::exception& e) {
        race->error = what(e);
    }
    // Reached after success and after an error, so the waiter does not have to sit out the limit.
    // If the limit ended the race first, this call does nothing.
    race->end();
}

}  // namespace

// Two passes over the list. The first looks for a "common-oidc/" entry, whose remainder is itself
// JSON text: common-oidc/[{"name":"abc"}] gives one provider, abc. Only without such an entry does
// the second pass collect the "oidc/" ones. An entry that is not a string throws when a pass
// reaches it.
std::vector<OidcProvider> parseOidcLoginOptions(const QByteArray& body) {
    const nlohmann::json list = nlohmann::json::parse(body.begin(), body.end());
    if (!list.is_array()) throw vorns::PayloadError("the login options are not a list");
    const std::string common = "common-oidc/";
    const std::string single = "oidc/";
    for (const nlohmann::json& entry : list) {
        const std::string text = entry.get<std::string>();
        if (!text.starts_with(common)) continue;
        const nlohmann::json providers = nlohmann::json::parse(text.substr(common.size()));
        std::vector<OidcProvider> out;
        for (const nlohmann::json& provider : providers) {
            OidcProvider item{.name = QString::fromStdString(provider.at("name").get<std::string>())};
            // A missing or null icon leaves the field empty, while a missing name throws above.
            if (provider.contains("icon") && !provider["icon"].is_null())
                item.icon = QString::fromStdString(provider["icon"].get<std::string>());
            out.push_back(std::move(item));
        }
        // The first "common-oidc/" entry decides alone, even when its list is empty; "oidc/"
        // entries beside it are ignored.
        return out;
    }
    std::vector<OidcProvider> out;
    for (const nlohmann::json& entry : list) {
        const std::string text = entry.get<std::string>();
        // The name is what follows the five characters of the prefix: "oidc/abc" gives "abc".
        // Entries with other prefixes are skipped.
        if (text.starts_with(single)) out.push_back({.name = QString::fromStdString(text.substr(single.size()))});
    }
    return out;
}

UserModel::UserModel(std::weak_ptr<FFI> ffi, AccountModels others)
    : m_ffi(std::move(ffi)), m_others(std::move(others)) {
    // A notified user name wipes the last request's error. The callback captures `this`, and the
    // subscription is declared after both observables, so it is destroyed before them.
    m_clearsNetworkError = userName.subscribe([this](const QString&) { networkError.set(QString()); });
}

std::optional<nlohmann::json> UserModel::getLocalUserInfo() {
    const Alive alive(m_ffi);
    const std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) return std::nullopt;
    // Empty covers both a window that is gone and an option without text; neither is worth a
    // warning.
    const QString text = onBridge(heldBridge(*ffi), &Impl::mainGetLocalOption, kUserInfo).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    try {
        nlohmann::json json = nlohmann::json::parse(text.toStdString());
        // A stored JSON null counts as nobody stored and stays out of the log, whereas other
        // non-objects are thrown into the warning below.
        if (json.is_null()) return std::nullopt;
        if (!json.is_object()) throw vorns::PayloadError("not a JSON object");
        return json;
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "Failed to get local user info \"{}\": {}", text.toStdString(), e.what());
        return std::nullopt;
    }
}

QCoro::Task<> UserModel::applyUser(vorns::UserPayload user) {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return;
    // The name is published before the store is awaited, so observers see the user without waiting
    // for the core.
    userName.set(user.name);
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    // Given up before the wait, because a strong reference held in a suspended frame would keep
    // the session object alive after its window.
    ffi.reset();
    // Written as the JSON text that getLocalUserInfo() parses back at the next refresh.
    std::optional<Future<void>> stored =
        onBridge(core, &Impl::mainSetLocalOption, kUserInfo, QString::fromStdString(user.toJson().dump()));
    if (stored) co_await *stored;
}

// Shows the stored name first, then asks the server who the token belongs to and acts on the
// status and body. A failed request leaves the stored sign-in as it is and sets networkError.
QCoro::Task<> UserModel::refreshCurrentUser() {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    const std::optional<bool> disabled = onBridge(core, &Impl::isDisableAccount);
    // No value means the bridge is gone, true means accounts are disabled. Both end here without
    // pulling the other models.
    if (!disabled || *disabled) co_return;
    networkError.set(QString());
    const QString token = onBridge(core, &Impl::mainGetLocalOption, kAccessToken).value_or(QString());
    // Without a token there is nothing to confirm, so no request goes out, but the address books
    // and groups are still pulled.
    if (token.isEmpty()) {
        ffi.reset();
        co_await updateOtherModels();
        co_return;
    }
    // Comes before the request, so that the stored name is there while the server is asked. It
    // must also precede a failure's networkError, which a notified user name would clear.
    if (const std::optional<nlohmann::json> info = getLocalUserInfo(); info && info->contains("name")) {
        userName.set(QString::fromStdString(valueText((*info)["name"])));
    }
    ffi.reset();
    std::optional<Future<QString>> asked = onBridge(core, &Impl::mainGetApiServer);
    if (!asked) co_return;
    const QString api = co_await *asked;
    // Tests the session object first, then starts the next bridge call; either one missing ends
    // the refresh before anything was sent.
    if (!alive || !(asked = onBridge(core, &Impl::mainGetMyId))) co_return;
    const QString id = co_await *asked;
    if (!alive || !(asked = onBridge(core, &Impl::mainGetUuid))) co_return;
    const QString uuid = co_await *asked;
    ffi = alive.lock();
    if (!ffi) co_return;
    // The reference is good only while `ffi` is held. After the request the component is looked up
    // afresh.
    CurrentUserGuard& guard = ffi->instance().component<CurrentUserGuard>();
    // No wait lies between this check and the set below, so of two refreshes that overlap in the
    // waits above only one sends the request.
    if (guard.inFlight) co_return;
    guard.inFlight = true;
    ffi.reset();

    const utils::HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                     {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    // Stays empty when the request throws. None of the status branches then applies, and the
    // refresh goes on to clear the flag and pull the other models.
    std::optional<utils::HttpResponse> response;
    try {
        QCoro::Task<utils::HttpResponse> request = http_service::post(
            core, QUrl(api + QStringLiteral("/api/currentUser")), headers, utils::HttpBody(deviceBody(id, uuid)));
        response = co_await std::move(request);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        networkError.set(what(e));
        VORN_WARN(kTarget, "Failed to refreshCurrentUser: {}", e.what());
    }
    if (!alive) co_return;
    if (response && response->statusCode == 401) {
        // On 401 the address books and groups go together with the token and user.
        co_await reset(true);
    } else if (response && response->statusCode == 400) {
        // On 400 only the token and user are cleared; the books and groups stay.
        co_await reset(false);
    } else if (response) {
        try {
            // Any other status is judged by its body alone. A non-null "error" or a body that does
            // not decode is logged, and neither touches userName or networkError.
            const nlohmann::json body = decodeObject(response->body);
            if (body.contains("error") && !body["error"].is_null()) {
                VORN_WARN(kTarget, "Failed to refreshCurrentUser: {}", valueText(body["error"]));
            } else {
                co_await applyUser(vorns::UserPayload::fromJson(body));
            }
        } catch (const std::exception& e) {
            VORN_WARN(kTarget, "Failed to refreshCurrentUser: {}", e.what());
        }
    }
    ffi = alive.lock();
    if (!ffi) co_return;
    // Cleared before the pull, so that a refresh asked for while the books and groups load can
    // send its own request.
    ffi->instance().component<CurrentUserGuard>().inFlight = false;
    ffi.reset();
    co_await updateOtherModels();
}

// Clears in a fixed order: token, stored user, the other models if asked, and userName last.
// Observers therefore see the sign-out only when the rest is done. If the window goes midway, the
// remaining steps are skipped.
QCoro::Task<> UserModel::reset(bool clearOtherModels) {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    std::optional<Future<void>> cleared = onBridge(core, &Impl::mainSetLocalOption, kAccessToken, QString());
    if (!cleared) co_return;
    co_await *cleared;
    if (!alive || !(cleared = onBridge(core, &Impl::mainSetLocalOption, kUserInfo, QString()))) co_return;
    co_await *cleared;
    if (!alive) co_return;
    if (clearOtherModels) {
        // An empty hook is skipped. Each hook waits, so the session object is checked again before
        // the next member is read.
        if (m_others.resetAddressBooks) co_await m_others.resetAddressBooks();
        if (!alive) co_return;
        if (m_others.resetGroups) co_await m_others.resetGroups();
        if (!alive) co_return;
    }
    userName.set(QString());
}

QCoro::Task<> UserModel::updateOtherModels() {
    if (!Alive(m_ffi)) co_return;
    // Both start before either is awaited, so they run side by side.
    std::optional<QCoro::Task<>> books;
    std::optional<QCoro::Task<>> groups;
    if (m_others.pullAddressBooks) books.emplace(m_others.pullAddressBooks());
    if (m_others.pullGroups) groups.emplace(m_others.pullGroups());
    // Both tasks already sit in this frame, so nothing of the model is read after the first wait
    // and no further check is needed.
    if (books) co_await std::move(*books);
    if (groups) co_await std::move(*groups);
}

// Unlike the refresh, it reports a vanished window by throwing, since the caller needs either a
// response or a reason.
QCoro::Task<vorns::LoginResponse> UserModel::login(vorns::LoginRequest request) {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) throw windowGone();
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    std::optional<Future<QString>> asked = onBridge(core, &Impl::mainGetApiServer);
    if (!asked) throw windowGone();
    const QString api = co_await *asked;
    const QString body = QString::fromStdString(request.toJson().dump());
    QCoro::Task<utils::HttpResponse> sent =
        http_service::post(core, QUrl(api + QStringLiteral("/api/login")), std::nullopt, utils::HttpBody(body));
    const utils::HttpResponse response = co_await std::move(sent);
    nlohmann::json json;
    try {
        json = decodeObject(response.body);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "login: jsonDecode resp body failed: {}", e.what());
        // A reply without readable JSON has no error text to show, so its status goes into a
        // toast: a 502 with an HTML page shows "HTTP 502". The decode error still reaches the
        // caller.
        if (response.statusCode != 200) {
            if (const std::shared_ptr<FFI> live = alive.lock())
                live->shell().showToast(QStringLiteral("HTTP %1").arg(response.statusCode), 3000, true);
        }
        throw;
    }
    const bool hasError = json.contains("error") && !json["error"].is_null();
    const QString error = hasError ? QString::fromStdString(valueText(json["error"])) : QString();
    // The status is checked before the error text: 403 with {"error":"x"} throws (403, "x"), 403
    // with {} throws (403, ""), and 200 with {"error":"x"} throws (0, "x") on the next line.
    if (response.statusCode != 200) throw vorns::RequestException(response.statusCode, error);
    if (hasError) throw vorns::RequestException(0, error);
    co_return co_await getLoginResponseFromAuthBody(std::move(json));
}

QCoro::Task<vorns::LoginResponse> UserModel::getLoginResponseFromAuthBody(nlohmann::json body) {
    vorns::LoginResponse response;
    try {
        response = vorns::LoginResponse::fromJson(body);
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "login: jsonDecode LoginResponse failed: {}", e.what());
        throw;
    }
    // Here "access_token" is the reply's type, not the option key of the same text. A reply of
    // another type, or one lacking token or user, is returned without signing anyone in, and the
    // caller decides what follows.
    if (response.type == QStringLiteral("access_token") && response.access_token && response.user) {
        co_await applyUser(*response.user);
    }
    co_return response;
}

QCoro::Task<std::vector<OidcProvider>> UserModel::queryOidcLoginOptions() {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return {};
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    try {
        std::optional<Future<QString>> asked = onBridge(core, &Impl::mainGetApiServer);
        if (!asked) co_return {};
        const QString api = (co_await *asked).trimmed();
        // A server address that is blank after trimming gives no options, and no request is sent.
        if (api.isEmpty()) co_return {};
        QCoro::Task<utils::HttpResponse> request = http_service::get(core, QUrl(api + "/api/login-options"));
        const utils::HttpResponse response = co_await std::move(request);
        co_return parseOidcLoginOptions(response.body);
    } catch (const std::exception& e) {
        // A failed request ends up here too, not only a body that does not decode.
        VORN_WARN(kTarget, "queryOidcLoginOptions: jsonDecode resp body failed: {}", e.what());
        co_return {};
    }
}

// Fills in the ID, UUID and device description only; the other fields keep their defaults for the
// caller to set. A window that goes midway throws, so no half-filled request is returned.
QCoro::Task<vorns::LoginRequest> UserModel::deviceLoginRequest() {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) throw windowGone();
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    vorns::LoginRequest request;
    std::optional<Future<QString>> asked = onBridge(core, &Impl::mainGetMyId);
    if (!asked) throw windowGone();
    request.id = co_await *asked;
    if (!alive || !(asked = onBridge(core, &Impl::mainGetUuid))) throw windowGone();
    request.uuid = co_await *asked;
    // Answers at once instead of through a Future, so there is no wait between this call and the
    // check below.
    const std::optional<QString> deviceInfo = onBridge(core, &Impl::mainGetLoginDeviceInfo);
    if (!alive || !deviceInfo) throw windowGone();
    request.deviceInfo = vorns::LoginRequest::decodeDeviceInfo(*deviceInfo);
    co_return request;
}

QCoro::Task<> UserModel::storeSignIn(QString accessToken, std::optional<QString> userInfo) {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    // The token goes first: if the window closes before the user is stored, a later refresh can
    // fetch the user with the token alone. userName is not set here.
    std::optional<Future<void>> stored = onBridge(core, &Impl::mainSetLocalOption, kAccessToken, accessToken);
    if (!stored) co_return;
    co_await *stored;
    if (!alive || !userInfo || !(stored = onBridge(core, &Impl::mainSetLocalOption, kUserInfo, *userInfo))) co_return;
    co_await *stored;
}

QCoro::Task<> UserModel::beginProviderLogin(QString name) {
    // One check at the start is enough, as nothing of the session object is used after the wait.
    std::shared_ptr<FFI> ffi = Alive(m_ffi).lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    std::optional<Future<void>> begun = onBridge(core, &Impl::mainAccountAuth, name, true);
    if (begun) co_await *begun;
}

QCoro::Task<std::optional<ProviderLoginReport>> UserModel::providerLoginReport() {
    std::shared_ptr<FFI> ffi = Alive(m_ffi).lock();
    if (!ffi) co_return std::nullopt;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    std::optional<Future<QString>> asked = onBridge(core, &Impl::mainAccountAuthResult);
    if (!asked) co_return std::nullopt;
    const QString text = co_await *asked;
    try {
        // The text is parsed on every call, so a caller that polls gets the state as of that call.
        co_return parseProviderLoginReport(text);
    } catch (const std::exception& e) {
        // The report may carry the login's body, and so its token: only the error is logged.
        VORN_WARN(kTarget, "Failed to read the provider login result: {}", e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<> UserModel::cancelProviderLogin() {
    std::shared_ptr<FFI> ffi = Alive(m_ffi).lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    ffi.reset();
    std::optional<Future<void>> cancelled = onBridge(core, &Impl::mainAccountAuthCancel);
    if (cancelled) co_await *cancelled;
}

QCoro::Task<std::optional<vorns::LoginResponse>> UserModel::providerLoginResponse(nlohmann::json body) {
    std::optional<std::string> error;
    try {
        // The decoder gets a copy, because the key names of this frame's body are still needed if
        // it fails.
        QCoro::Task<vorns::LoginResponse> decoded = getLoginResponseFromAuthBody(body);
        co_return co_await std::move(decoded);
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::vector<std::string> keys;
    // A body that is not an object has no keys and is logged with an empty list.
    // {"type":1,"access_token":"x"} is logged as "access_token, type", since the JSON object sorts
    // its keys.
    if (body.is_object())
        for (const auto& [key, value] : body.items()) keys.push_back(key);
    VORN_WARN(kTarget, "Failed to parse oidc login body: {} (keys: {})", *error, fmt::join(keys, ", "));
    co_return std::nullopt;
}

// Shows the loading notice, gathers what the request needs, lets the request race the limit, then
// clears the local state through reset(true). Server errors and time-outs are only logged.
QCoro::Task<> UserModel::logOut(std::optional<QString> apiServer) {
    const Alive alive(m_ffi);
    std::shared_ptr<FFI> ffi = alive.lock();
    if (!ffi) co_return;
    const std::weak_ptr<Impl> core = heldBridge(*ffi);
    // This reference outlives the hold on `ffi`, so every later use must come after a fresh check
    // of `alive` with no wait in between.
    utils::Timers& timers = ffi->shell().timers();
    const QString tag = ffi->shell().showLoading(ffi->shell().translate(QStringLiteral("Waiting")), {});
    ffi.reset();
    try {
        QString api = apiServer.value_or(QString());
        std::optional<Future<QString>> asked;
        // A given address is used as it stands, even an empty one; only an absent one is asked of
        // the core.
        if (!apiServer) {
            if (!(asked = onBridge(core, &Impl::mainGetApiServer))) co_return;
            api = co_await *asked;
        }
        if (!alive || !(asked = onBridge(core, &Impl::mainGetMyId))) co_return;
        const QString id = co_await *asked;
        if (!alive || !(asked = onBridge(core, &Impl::mainGetUuid))) co_return;
        const QString uuid = co_await *asked;
        const std::optional<QString> token = onBridge(core, &Impl::mainGetLocalOption, kAccessToken);
        if (!alive || !token) co_return;
        const utils::HttpHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token},
                                         {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        auto race = std::make_shared<LogOutRace>();
        auto limitSide = std::make_shared<LogOutLimit>(race);
        const utils::Timers::Id limit =
            timers.singleShot(kLogOutWaitMs, [limitSide = std::move(limitSide)] { limitSide->fire(); });
        QCoro::Task<> send =
            sendLogOut(race, core, QUrl(api + QStringLiteral("/api/logout")), headers, deviceBody(id, uuid));
        // Detached, since the log-out waits on the race and not on the request, which may run on
        // after the limit has passed.
        utils::spawn(std::move(send), "request /api/logout");
        co_await *race;
        // Checked before anything else: the timers are going away at this point, so neither they
        // nor the window may be touched. The local clearing is skipped as well.
        if (race->dropped) {
            VORN_DEBUG(kTarget, "the log-out's timers went away during its wait; the log-out ends");
            co_return;
        }
        if (!alive) co_return;
        // When the request won, the limit is still pending. Its callback then goes unfired, and
        // the LogOutLimit in it finds the race already ended.
        timers.cancel(limit);
        if (race->error) VORN_WARN(kTarget, "request /api/logout failed: err={}", race->error->toStdString());
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "request /api/logout failed: err={}", e.what());
    }
    if (!alive) co_return;
    // Reached whether the server answered, failed or timed out, so a server that is down cannot
    // keep the user signed in locally.
    co_await reset(true);
    if (const std::shared_ptr<FFI> live = alive.lock()) live->shell().dismissByTag(tag);
}

}  // namespace quillmar::model
