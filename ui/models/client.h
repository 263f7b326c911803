#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/utils/observable.h"

namespace quillmar::model {

// The kind of an incoming connection.
enum class ClientType { remote, file, camera, portForward };

// "ClientType." and the value's name.
QString clientTypeText(ClientType type);

// A client record that cannot be read: a key missing, a null, or a value of another JSON type.
class ClientRecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One incoming connection as the core reports it. The user interface only copies and shows it
// and changes the flags in place as the connection manager's events and decisions say.
class Client {
  public:
    // Reads the eighteen keys, each required with its JSON type: an integer "id" (not 1.0 nor
    // "1"), booleans for the flags, strings for "port_forward", "name" and "peer_id"; no null.
    // Keys beyond them are ignored. Throws ClientRecordError naming the key that failed.
    static Client fromJson(const nlohmann::json& json);
    // A record's JSON text, as the events carry it; bad JSON throws ClientRecordError too.
    static Client fromJsonText(const QString& text);
    // The eighteen keys in their fixed order (the unread count is not among them).
    nlohmann::ordered_json toJson() const;

    ClientType type() const;
    // The tab key: the connection ID as decimal text.
    QString key() const { return QString::number(id); }

    Client() = default;
    Client(const Client& other) { *this = other; }
    Client& operator=(const Client& other);

    int id = 0;
    bool authorized = false;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    QString portForward;
    QString name;
    QString peerId;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool restart = false;
    bool recording = false;
    bool inputBlocked = false;
    bool disconnected = false;
    bool switchedIn = false;
    bool callActive = false;
    bool callIncoming = false;
    // Kept only in the user interface: unread chat messages and new log rows of the connection.
    utils::Observable<int> unreadChatMessageCount{0};
};

// A client list as the core answers it: the records read, in order, and the elements that failed
// (each element's JSON text and the error).
struct ClientList {
    struct Failure {
        QString element;
        QString error;
    };
    std::vector<Client> clients;
    std::vector<Failure> failures;
};
// Reads a JSON array of client records; throws ClientRecordError when the text is no JSON array.
ClientList readClientList(const QString& text);

}  // namespace quillmar::model
