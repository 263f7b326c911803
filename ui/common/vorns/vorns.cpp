/*
 * Converts the account server's JSON to typed records and back. Decoding goes through a Reader,
 * which treats an absent key and a null alike and throws a PayloadError for a value of the wrong
 * type; the few lenient fields are looked up with find and tested by hand. Encoding uses
 * ordered_json, so members keep the order in which they are written. PeerPayload::toPeer goes on
 * to the peer model by building a second JSON object for model::Peer::fromJson.
 */
#include "ui/common/vorns/vorns.h"

#include <limits>
#include <string>

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::vorns {

namespace {

constexpr const char* kTarget = "ui::vorns";

// The members of one record's object, read with the record's name in every error.
class Reader {
  public:
    // Keeps a reference to the JSON and a pointer to the name, so both must outlive the reader;
    // the callers here use it as a local and pass a literal as the name.
    Reader(const nlohmann::json& json, const char* record) : m_json(json), m_record(record) {
        if (!json.is_object()) throw PayloadError(std::string(record) + ": not a JSON object");
    }

    // Absent or null: none.
    const nlohmann::json* find(const char* key) const {
        // The result points into the JSON passed to the constructor and is valid as long as that
        // is neither changed nor destroyed.
        const auto it = m_json.find(key);
        return it == m_json.end() || it->is_null() ? nullptr : &*it;
    }
    std::optional<QString> optionalText(const char* key) const {
        const nlohmann::json* value = find(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) fail(key, "a string");
        return QString::fromStdString(value->get<std::string>());
    }
    // Absent and null give an empty text, but a value of another type still throws through
    // optionalText.
    QString text(const char* key) const { return optionalText(key).value_or(QString()); }
    std::optional<int64_t> optionalInteger(const char* key) const {
        const nlohmann::json* value = find(key);
        if (!value) return std::nullopt;
        // An unsigned value above INT64_MAX would turn negative in the conversion below:
        // 9223372036854775808 would come out as the lowest int64_t. A number written as 1.0 is a
        // float and is refused as well.
        if (!value->is_number_integer() || (value->is_number_unsigned() && value->get<uint64_t>() > INT64_MAX))
            fail(key, "an integer");
        return value->get<int64_t>();
    }
    // Being [[noreturn]], it lets callers go on after the check as if the value were good. A
    // number under "id" in a peer reads: peer: "id" is not a string.
    [[noreturn]] void fail(const char* key, const char* kind) const {
        throw PayloadError(std::string(m_record) + ": \"" + key + "\" is not " + kind);
    }

  private:
    const nlohmann::json& m_json;
    const char* m_record;
};

std::string text(const QString& s) { return s.toStdString(); }

// Leaves the key out for none instead of writing null; a present empty text is written.
void putIfSet(nlohmann::ordered_json& json, const char* key, const std::optional<QString>& value) {
    if (value) json[key] = text(*value);
}

}  // namespace

UserPayload UserPayload::fromJson(const nlohmann::json& json) {
    const Reader reader(json, "user");
    UserPayload user{.name = reader.text("name"),
                     .email = reader.text("email"),
                     .note = reader.text("note"),
                     .verifier = reader.optionalText("verifier")};
    if (const nlohmann::json* status = reader.find("status")) {
        // Comparing JSON with a number doesn't throw on other types: the text "0" is unequal to 0
        // and leaves the default, kNormal.
        if (*status == 0) user.status = UserStatus::kDisabled;
        if (*status == -1) user.status = UserStatus::kUnverified;
    }
    const nlohmann::json* admin = reader.find("is_admin");
    // The type is tested first because get<bool>() throws on anything but a boolean.
    user.isAdmin = admin && admin->is_boolean() && admin->get<bool>();
    return user;
}

nlohmann::ordered_json UserPayload::toJson() const {
    // The status goes out as its number, so kUnverified becomes -1, which fromJson reads back as
    // the same state.
    return {{"name", text(name)}, {"status", static_cast<int>(status)}};
}

nlohmann::ordered_json UserPayload::toGroupCacheJson() const { return {{"name", text(name)}}; }

PeerPayload PeerPayload::fromJson(const nlohmann::json& json) {
    const Reader reader(json, "peer");
    PeerPayload peer{.id = reader.text("id"),
                     .status = reader.optionalInteger("status"),
                     .user = reader.text("user"),
                     .userName = reader.text("user_name"),
                     .deviceGroupName = reader.text("device_group_name"),
                     .note = reader.text("note")};
    // Any other type leaves the default empty object in place, so toPeer can look up its keys
    // without a test.
    if (const nlohmann::json* info = reader.find("info"); info && info->is_object()) peer.info = *info;
    return peer;
}

nlohmann::ordered_json PeerPayload::toJson() const {
    nlohmann::ordered_json json = {{"id", text(id)}, {"info", nlohmann::ordered_json(info)}};
    if (status) json["status"] = *status;
    json["user"] = text(user);
    json["user_name"] = text(userName);
    json["device_group_name"] = text(deviceGroupName);
    json["note"] = text(note);
    return json;
}

model::Peer PeerPayload::toPeer() const {
    std::optional<QString> os;
    // An "os" that is not text is used in its JSON form instead of failing: 10 becomes "10" and
    // names no platform.
    if (const auto it = info.find("os"); it != info.end() && !it->is_null())
        os = QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
    nlohmann::json peer = {{"id", text(id)}, {"loginName", text(userName)}};
    const auto username = info.find("username");
    // Copied with whatever type it has, since the check is left to Peer::fromJson. A missing name
    // becomes an empty text, whereas a missing "device_name" or an unknown platform leaves its key
    // out.
    peer["username"] = username == info.end() ? nlohmann::json("") : *username;
    if (const std::optional<QString> platform = _platform(os)) peer["platform"] = text(*platform);
    if (const auto host = info.find("device_name"); host != info.end()) peer["hostname"] = *host;
    peer["device_group_name"] = text(deviceGroupName);
    return model::Peer::fromJson(peer);
}

std::optional<QString> PeerPayload::_platform(const std::optional<QString>& os) {
    if (!os) return std::nullopt;
    // "Windows / Windows 11" gives "windows". Without the separator split returns the whole text
    // as one element, so first() has an element even for an empty text.
    const QString first = os->split(QStringLiteral(" / ")).first().toLower();
    if (first == QLatin1String("windows")) return QStringLiteral("Windows");
    if (first == QLatin1String("linux")) return QStringLiteral("Linux");
    if (first == QLatin1String("macos")) return QStringLiteral("Mac OS");
    if (first == QLatin1String("android")) return QStringLiteral("Android");
    // Distributions name themselves and then Linux ("Ubuntu 22.04 Linux").
    if (os->toLower().contains(QLatin1String("linux"))) return QStringLiteral("Linux");
    return std::nullopt;
}

DeviceGroupPayload DeviceGroupPayload::fromJson(const nlohmann::json& json) {
    return {.name = Reader(json, "device group").text("name")};
}

nlohmann::ordered_json DeviceGroupPayload::toGroupCacheJson() const { return {{"name", text(name)}}; }

AbProfile AbProfile::fromJson(const nlohmann::json& json) {
    const Reader reader(json, "address book profile");
    const int64_t rule = reader.optionalInteger("rule").value_or(0);
    // Checked before the narrowing to int below, which would otherwise turn an oversized rule into
    // a different one. A missing rule is 0, which is none of the ShareRule constants.
    if (rule < std::numeric_limits<int>::min() || rule > std::numeric_limits<int>::max())
        reader.fail("rule", "a share rule");
    return {.guid = reader.text("guid"),
            .name = reader.text("name"),
            .owner = reader.text("owner"),
            .note = reader.text("note"),
            .rule = static_cast<int>(rule)};
}

nlohmann::ordered_json AbProfile::toJson() const {
    return {{"guid", text(guid)}, {"name", text(name)}, {"owner", text(owner)}, {"note", text(note)}, {"rule", rule}};
}

AbTag AbTag::fromJson(const nlohmann::json& json) {
    const Reader reader(json, "address book tag");
    AbTag tag{.name = reader.text("name")};
    if (const std::optional<int64_t> color = reader.optionalInteger("color")) {
        // Servers that keep colours in signed 32-bit integers send opaque ones as negatives.
        if (*color < std::numeric_limits<int32_t>::min() || *color > std::numeric_limits<uint32_t>::max())
            reader.fail("color", "a 32-bit colour");
        // The cast wraps a negative value to the same 32 bits: -6381922 becomes 0xFF9E9E9E, and
        // 4294967295 stays 0xFFFFFFFF.
        tag.color = static_cast<uint32_t>(*color);
    }
    return tag;
}

nlohmann::ordered_json AbTag::toJson() const { return {{"name", text(name)}, {"color", color}}; }

QString ShareRule::desc(int rule, const std::function<QString(const QString&)>& translate) {
    switch (rule) {
        case kReadOnly:
            return translate(QStringLiteral("Read-only"));
        case kReadWrite:
            return translate(QStringLiteral("Read/Write"));
        case kFullControl:
            return translate(QStringLiteral("Full Control"));
        default:
            return QString::number(rule);
    }
}

nlohmann::ordered_json LoginRequest::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    putIfSet(json, "username", username);
    putIfSet(json, "password", password);
    // The id and uuid are written even when empty, unlike the optional members, which are left out
    // when unset.
    json["id"] = text(id);
    json["uuid"] = text(uuid);
    json["autoLogin"] = true;
    json["type"] = type == LoginType::account ? "account" : "email_code";
    if (type != LoginType::account) {
        putIfSet(json, "verificationCode", verificationCode);
        putIfSet(json, "tfaCode", tfaCode);
        putIfSet(json, "secret", secret);
    }
    // A deviceInfo that was set to something other than an object is replaced by {}, so the member
    // is an object in every request.
    json["deviceInfo"] = deviceInfo.is_object() ? nlohmann::ordered_json(deviceInfo) : nlohmann::ordered_json::object();
    return json;
}

nlohmann::json LoginRequest::decodeDeviceInfo(const QString& deviceInfoText) {
    try {
        nlohmann::json info = nlohmann::json::parse(deviceInfoText.toStdString());
        // Valid JSON of another type, such as "[1]", is logged and ends at the same empty object
        // as a text that doesn't parse.
        if (info.is_object()) return info;
        VORN_WARN(kTarget, "Failed to decode get device info: not a JSON object");
    } catch (const nlohmann::json::exception& e) {
        VORN_WARN(kTarget, "Failed to decode get device info: {}", e.what());
    }
    return nlohmann::json::object();
}

LoginResponse LoginResponse::fromJson(const nlohmann::json& json) {
    const Reader reader(json, "login response");
    LoginResponse response{.access_token = reader.optionalText("access_token"),
                           .type = reader.optionalText("type"),
                           .tfa_type = reader.optionalText("tfa_type"),
                           .secret = reader.optionalText("secret")};
    // A malformed user fails the whole response, and the error then names the record "user", not
    // "login response". A null user counts as none.
    if (const nlohmann::json* user = reader.find("user")) response.user = UserPayload::fromJson(*user);
    return response;
}

// The base class is initialised before the members, so the message copies `error` before m_error
// takes it by move.
RequestException::RequestException(int statusCode, QString error)
    : std::runtime_error("RequestException, statusCode: " + std::to_string(statusCode) + ", error: " + text(error)),
      m_statusCode(statusCode),
      m_error(std::move(error)) {}

}  // namespace quillmar::vorns
