#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "ui/common/vorns/vorns.h"
#include "ui/models/provider_login.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

class FFI;

// What the user model asks of the window's address-book and group models: emptying them with
// their caches at a sign-out, and pulling them after a sign-in. A member left empty does nothing.
struct AccountModels {
    std::function<QCoro::Task<>()> resetAddressBooks{};
    std::function<QCoro::Task<>()> resetGroups{};
    // A pull of the book list and the current book.
    std::function<QCoro::Task<>()> pullAddressBooks{};
    std::function<QCoro::Task<>()> pullGroups{};
};

// One provider login that the account server offers.
struct OidcProvider {
    QString name{};
    std::optional<QString> icon{};

    bool operator==(const OidcProvider&) const = default;
};

// Who is signed in to the account server: restored at start from the core's stored "user_info"
// and token, confirmed with the server, signed in and out. Every coroutine re-checks its session
// object and window after each wait; once they are gone it touches nothing of them.
class UserModel {
  public:
    static constexpr int kLogOutWaitMs = 2000;

    explicit UserModel(std::weak_ptr<FFI> ffi = {}, AccountModels others = {});
    virtual ~UserModel() = default;

    // Confirms the stored sign-in with the server, then pulls the other models. Never fails.
    virtual QCoro::Task<> refreshCurrentUser();
    // POST "/api/login"; fails with vorns::RequestException or a decode error.
    QCoro::Task<vorns::LoginResponse> login(vorns::LoginRequest request);
    // Decodes a login reply and applies its user when it carries a token; fails when the object
    // does not decode. The token itself is stored by the caller.
    QCoro::Task<vorns::LoginResponse> getLoginResponseFromAuthBody(nlohmann::json body);
    // Signs out on the server (waiting at most kLogOutWaitMs), then locally whatever the server
    // did. Never fails.
    virtual QCoro::Task<> logOut(std::optional<QString> apiServer = std::nullopt);
    // Clears the stored token and user; with `clearOtherModels` the books and groups too.
    virtual QCoro::Task<> reset(bool clearOtherModels);
    // The stored "user_info" object, or none.
    std::optional<nlohmann::json> getLocalUserInfo();
    // Pulls the address books and the groups side by side.
    QCoro::Task<> updateOtherModels();
    // The server's provider logins; empty on any failure.
    QCoro::Task<std::vector<OidcProvider>> queryOidcLoginOptions();

    // This device's ID, UUID and description, as a login request carries them.
    QCoro::Task<vorns::LoginRequest> deviceLoginRequest();
    // Stores a signed-in user's token and, when given, the JSON text of its "user_info".
    QCoro::Task<> storeSignIn(QString accessToken, std::optional<QString> userInfo);

    // The login through provider `name`, run by the core: it opens the session with the account
    // server, stores the token itself and reports its progress until the body arrives.
    QCoro::Task<> beginProviderLogin(QString name);
    // The core's latest report; none while there is nothing to report or when the report does
    // not decode (logged).
    QCoro::Task<std::optional<ProviderLoginReport>> providerLoginReport();
    QCoro::Task<> cancelProviderLogin();
    // Decodes a provider login's body (applying its user when it carries a token); none when it
    // does not decode, which is logged by the error and the body's key names, never the body
    // (it holds the access token).
    QCoro::Task<std::optional<vorns::LoginResponse>> providerLoginResponse(nlohmann::json body);

    bool isLogin() const { return !userName.value().isEmpty(); }

    // Empty while nobody is logged in.
    utils::Observable<QString> userName{QString()};
    // The error of the last current-user request that got no usable answer.
    utils::Observable<QString> networkError{QString()};

  private:
    QCoro::Task<> applyUser(vorns::UserPayload user);

    std::weak_ptr<FFI> m_ffi;
    AccountModels m_others;
    utils::Observable<QString>::Subscription m_clearsNetworkError;
};

// Reads the body of "/api/login-options": a "common-oidc/" entry's list alone, else one provider
// per "oidc/" entry. Throws on a body that does not decode.
std::vector<OidcProvider> parseOidcLoginOptions(const QByteArray& body);

}  // namespace quillmar::model
