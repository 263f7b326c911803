// The records that carry the account server's data in and out of the user interface: users,
// devices and device groups, address-book profiles and tags, share rules, login requests and
// replies.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ui/models/peer_model.h"

namespace quillmar::vorns {

// A payload that does not decode: not a JSON object, or a present key of the wrong type. The text
// names the record and the key.
class PayloadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class UserStatus { kDisabled = 0, kNormal = 1, kUnverified = -1 };

// One account user.
struct UserPayload {
    QString name{};
    QString email{};
    QString note{};
    std::optional<QString> verifier{};
    UserStatus status = UserStatus::kNormal;
    bool isAdmin = false;

    // "status" 0 is disabled and -1 unverified, anything else (or nothing) normal; "is_admin" only
    // for the JSON true. Neither fails.
    static UserPayload fromJson(const nlohmann::json& json);
    // {"name", "status"}: the form of the local option "user_info".
    nlohmann::ordered_json toJson() const;
    // {"name"}: the form of a user in the device-group cache.
    nlohmann::ordered_json toGroupCacheJson() const;
};

// One device that "/api/peers" reports.
struct PeerPayload {
    QString id{};
    // Always an object: an "info" that is none is read as an empty one.
    nlohmann::json info = nlohmann::json::object();
    std::optional<int64_t> status{};
    QString user{};
    QString userName{};
    QString deviceGroupName{};
    QString note{};

    static PeerPayload fromJson(const nlohmann::json& json);
    // The members in the order of the server's object; "status" only when there is one.
    nlohmann::ordered_json toJson() const;
    // The peer a group list shows: id, loginName (the user name), username and hostname from
    // "info" ("username", "device_name") and the platform of its "os". Throws model::PeerRecordError
    // when "info" holds these with another type than text.
    model::Peer toPeer() const;
    // The platform name of an operating-system text: the part before " / " names Windows, Linux,
    // macOS or Android, or else the whole text names Linux somewhere; none otherwise.
    static std::optional<QString> _platform(const std::optional<QString>& os);
};

// One device group.
struct DeviceGroupPayload {
    QString name{};

    static DeviceGroupPayload fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toGroupCacheJson() const;
};

// One shared address book's profile.
struct AbProfile {
    QString guid{};
    QString name{};
    QString owner{};
    QString note{};
    int rule = 0;  // a ShareRule value

    static AbProfile fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
};

// One tag of an address book.
struct AbTag {
    // The colour of a tag whose object gives none: an opaque grey.
    static constexpr uint32_t kDefaultColor = 0xFF9E9E9E;

    QString name{};
    uint32_t color = kDefaultColor;  // ARGB

    // "color" is an integer of 32 bits, unsigned or as a signed 32-bit value; anything else fails.
    static AbTag fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
};

// The access that the current user has to a shared address book.
namespace ShareRule {
inline constexpr int kReadOnly = 1;
inline constexpr int kReadWrite = 2;
inline constexpr int kFullControl = 3;
// The rule's label through `translate`; an unknown rule is its number, untranslated.
QString desc(int rule, const std::function<QString(const QString&)>& translate);
}  // namespace ShareRule

enum class LoginType { account, emailCode };

// The body of POST "/api/login".
struct LoginRequest {
    std::optional<QString> username{};
    std::optional<QString> password{};
    QString id{};
    QString uuid{};
    LoginType type = LoginType::account;
    std::optional<QString> verificationCode{};
    std::optional<QString> tfaCode{};
    // The reply's "secret" that asked for a code, sent back unchanged.
    std::optional<QString> secret{};
    nlohmann::json deviceInfo = nlohmann::json::object();

    // The members in their fixed order; "autoLogin" always true. A password login ("account")
    // never carries a code or a secret, whatever is set: they belong to a verification step.
    nlohmann::ordered_json toJson() const;
    // The device information the core gives as text; a text that is no JSON object is logged and
    // gives an empty object.
    static nlohmann::json decodeDeviceInfo(const QString& text);
};

// The reply of a login, and the body a provider login yields.
struct LoginResponse {
    std::optional<QString> access_token{};
    std::optional<QString> type{};      // "access_token" or "email_check"
    std::optional<QString> tfa_type{};  // "email_check" or "tfa_check"
    std::optional<QString> secret{};
    std::optional<UserPayload> user{};

    static LoginResponse fromJson(const nlohmann::json& json);
};

// A login request that failed: the status (0 when a 200 carried an "error") and the error.
class RequestException : public std::runtime_error {
  public:
    RequestException(int statusCode, QString error);
    int statusCode() const { return m_statusCode; }
    const QString& error() const { return m_error; }

  private:
    int m_statusCode;
    QString m_error;
};

}  // namespace quillmar::vorns
