/*
 * Converts client records between JSON and Client by walking one table, kFields, which ties a JSON
 * key and type to a member. Reading, writing and copying all use that table, so a new record field
 * needs its row there to take part in any of them. Text passes through fromJsonText into fromJson,
 * which throws at the first key that fails. readClientList catches that error per element, so one
 * bad record does not cost the others.
 */
#include "ui/models/client.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace quillmar::model {

namespace {

enum class JsonKind { integer, boolean, string };

// The eighteen keys in their fixed order, each with its JSON type and its field.
struct Field {
    const char* key;
    // Steers fromJson, while copying and writing test the three pointers below instead. A row must
    // therefore set exactly the one pointer that its kind names.
    JsonKind kind;
    int Client::*integer = nullptr;
    bool Client::*flag = nullptr;
    QString Client::*text = nullptr;
};

// clang-format off
const Field kFields[] = {
    {"id",                  JsonKind::integer, &Client::id},
    {"authorized",          JsonKind::boolean, nullptr, &Client::authorized},
    {"is_file_transfer",    JsonKind::boolean, nullptr, &Client::isFileTransfer},
    {"is_view_camera",      JsonKind::boolean, nullptr, &Client::isViewCamera},
    {"port_forward",        JsonKind::string,  nullptr, nullptr, &Client::portForward},
    {"name",                JsonKind::string,  nullptr, nullptr, &Client::name},
    {"peer_id",             JsonKind::string,  nullptr, nullptr, &Client::peerId},
    {"keyboard",            JsonKind::boolean, nullptr, &Client::keyboard},
    {"clipboard",           JsonKind::boolean, nullptr, &Client::clipboard},
    {"audio",               JsonKind::boolean, nullptr, &Client::audio},
    {"file",                JsonKind::boolean, nullptr, &Client::file},
    {"restart",             JsonKind::boolean, nullptr, &Client::restart},
    {"recording",           JsonKind::boolean, nullptr, &Client::recording},
    {"block_input",         JsonKind::boolean, nullptr, &Client::inputBlocked},
    {"disconnected",        JsonKind::boolean, nullptr, &Client::disconnected},
    {"from_switch",         JsonKind::boolean, nullptr, &Client::switchedIn},
    {"in_voice_call",       JsonKind::boolean, nullptr, &Client::callActive},
    {"incoming_voice_call", JsonKind::boolean, nullptr, &Client::callIncoming},
};
// clang-format on

[[noreturn]] void fail(const char* key, const char* what) {
    // Puts the key in front, as in "'id' is missing", so the error text alone tells which field
    // failed.
    throw ClientRecordError(std::string("'") + key + "' " + what);
}

// An integer as written ("1", not "1.0"), within 32 bits.
int readInteger(const nlohmann::json& value, const char* key) {
    if (!value.is_number_integer()) fail(key, "is not an integer");
    // The library keeps non-negative numbers as unsigned and negative ones as signed. Each form is
    // compared in its own 64-bit type before narrowing: 2147483647 passes and 2147483648 fails
    // here, and -2147483649 fails below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) fail(key, "is out of range");
        return static_cast<int>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(number);
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString clientTypeText(ClientType type) {
    switch (type) {
        case ClientType::remote:
            return QStringLiteral("ClientType.remote");
        case ClientType::file:
            return QStringLiteral("ClientType.file");
        case ClientType::camera:
            return QStringLiteral("ClientType.camera");
        case ClientType::portForward:
            return QStringLiteral("ClientType.portForward");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

// The copy constructor runs through here too, after the members have taken their defaults. A
// member that is neither in the table nor copied by hand below would silently keep its default in
// every copy.
Client& Client::operator=(const Client& other) {
    if (this == &other) return *this;
    for (const Field& field : kFields) {
        if (field.integer) this->*field.integer = other.*field.integer;
        if (field.flag) this->*field.flag = other.*field.flag;
        if (field.text) this->*field.text = other.*field.text;
    }
    // The count has no row in the table, since it is not part of the record. Its number is passed
    // on through set() rather than by assigning the observable.
    unreadChatMessageCount.set(other.unreadChatMessageCount.value());
    return *this;
}

Client Client::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw ClientRecordError("a client record is not an object");
    Client client;
    for (const Field& field : kFields) {
        const auto it = json.find(field.key);
        // A key holding null is present, so it gets past this check and fails the type check of
        // its kind instead.
        if (it == json.end()) fail(field.key, "is missing");
        switch (field.kind) {
            case JsonKind::integer:
                client.*field.integer = readInteger(*it, field.key);
                break;
            case JsonKind::boolean:
                if (!it->is_boolean()) fail(field.key, "is not a boolean");
                client.*field.flag = it->get<bool>();
                break;
            case JsonKind::string:
                if (!it->is_string()) fail(field.key, "is not a string");
                client.*field.text = fromUtf8(it->get<std::string>());
                break;
        }
    }
    return client;
}

Client Client::fromJsonText(const QString& text) {
    // The last argument turns parse exceptions off. Bad text then comes back as a discarded value,
    // which the next line turns into this module's own error type.
    nlohmann::json json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded()) throw ClientRecordError("not JSON");
    return fromJson(json);
}

nlohmann::ordered_json Client::toJson() const {
    // The ordered variant keeps insertion order, so the keys come out in table order; the plain
    // json type would sort them by name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const Field& field : kFields) {
        if (field.integer) json[field.key] = this->*field.integer;
        if (field.flag) json[field.key] = this->*field.flag;
        if (field.text) json[field.key] = (this->*field.text).toStdString();
    }
    return json;
}

ClientList readClientList(const QString& text) {
    const nlohmann::json json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded()) throw ClientRecordError("not JSON");
    if (!json.is_array()) throw ClientRecordError("not a JSON array");
    ClientList list;
    for (const nlohmann::json& element : json) {
        // The try block sits inside the loop, so reading goes on after a failure: an array of a
        // good record, the number 5 and another good record gives two clients and one failure
        // whose element is "5".
        try {
            list.clients.push_back(Client::fromJson(element));
        } catch (const ClientRecordError& e) {
            list.failures.push_back({fromUtf8(element.dump()), QString::fromUtf8(e.what())});
        }
    }
    return list;
}

ClientType Client::type() const {
    // The order decides when several marks are set: a record with both isFileTransfer and a
    // non-empty portForward counts as file. Remote is what remains when none is set.
    if (isFileTransfer) return ClientType::file;
    if (isViewCamera) return ClientType::camera;
    if (!portForward.isEmpty()) return ClientType::portForward;
    return ClientType::remote;
}

}  // namespace quillmar::model
