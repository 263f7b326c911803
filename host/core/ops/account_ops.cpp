// The account: the account server's address, the device description of logins, the login
// through an identity provider and the account a fixture signs in with.

#include <nlohmann/json.hpp>

#include "host/core/ops/core_support.h"
#include "host/core/ops/quillmar_core.h"
#include "libs/vorn_common/src/log/log.h"

namespace quillmar::core {

using nlohmann::json;

// Spaces around the address and slashes at its end are dropped, so " host// " gives "host". A
// value of spaces alone gives an empty string.
std::string QuillmarCore::apiServer() {
    std::string api = m_options.get("api-server");
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    api.erase(api.begin(), std::find_if(api.begin(), api.end(), notSpace));
    // base() of the reverse iterator points just past the last character that is not a space,
    // which is where the erasing must start.
    api.erase(std::find_if(api.rbegin(), api.rend(), notSpace).base(), api.end());
    while (!api.empty() && api.back() == '/') api.pop_back();
    return api;
}

void QuillmarCore::mainGetApiServer(Reply<std::string> reply) {
    later(std::move(reply), [this](Reply<std::string>& r) {
        // apiServer only reads m_options, so options not yet synced are refreshed first.
        if (!m_options.synced()) m_options.refresh();
        r.ok(apiServer());
    });
}

SyncResult<std::string> QuillmarCore::mainGetLoginDeviceInfo() {
    std::string name;
    {
        // The lock covers only the copy of the name, so the host name is looked up without holding
        // it. If no device name is set and that lookup fails too, the name is sent empty.
        std::lock_guard lock(m_stateMutex);
        name = m_deviceName.value_or(std::string());
    }
    if (name.empty())
        if (auto host = m_store.facts()->host_name(); host.ok()) name = host.value();
    return nlohmann::ordered_json{{"os", "linux"}, {"type", "client"}, {"name", name}}.dump();
}

json QuillmarCore::loginIdentity() {
    auto id = m_service.config("id");
    // The device info arrives as JSON text and is parsed again so that it is nested as an object,
    // not as a quoted string. An ID that cannot be read becomes an empty string.
    return {{"id", id.ok() ? id->value_or(std::string()) : std::string()},
            {"uuid", machineUuid()},
            {"deviceInfo", json::parse(mainGetLoginDeviceInfo().value())}};
}

void QuillmarCore::seedAccount() {
    const auto& account = m_setup.fixture.account;
    if (!account) return;
    // A token that cannot be stored is only logged, and the user info is still set below.
    if (auto stored = m_secrets.set(kAccessToken, account->accessToken); !stored.ok())
        VORN_WARN(kLogTarget, "cannot store the fixture's access token: {}", stored.error().text);
    m_local.setOption("user_info", account->userInfo.dump());
}

void QuillmarCore::mainAccountAuth(Reply<void> reply, std::string op, bool) {
    // The login runs on a thread of its own; its state is polled with main_account_auth_result.
    m_accountLogin->begin(op);
    reply.ok();
}

void QuillmarCore::mainAccountAuthCancel(Reply<void> reply) {
    m_accountLogin->cancel();
    reply.ok();
}

void QuillmarCore::mainAccountAuthResult(Reply<std::string> reply) { reply.ok(m_providerLogin.result()); }

}  // namespace quillmar::core
