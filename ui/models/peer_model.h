#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json_fwd.hpp>

#include "ui/models/change_notifier.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {

// A peer record that cannot be read: a present value of the wrong JSON type. The text names the
// key.
class PeerRecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One remote machine as every peer list shows it. Records have no value equality: two records
// are the same peer when their ids are equal.
struct Peer {
    QString id{};
    QString hash{};      // of the password remembered for the peer (the personal book keeps it)
    QString password{};  // the peer's shared password in a shared book
    QString username{};
    QString hostname{};
    QString platform{};  // "Mac OS", "Linux", "Android" ...
    QString alias{};
    QStringList tags{};
    bool forceAlwaysRelay = false;
    QString rdpPort{};
    QString rdpUsername{};
    QString loginName{};          // the account user owning the device (group lists)
    QString device_group_name{};  // the device's group (group lists)
    std::optional<bool> same_server{};
    // Set only by `Peers` from the online answers; never carried in JSON.
    bool online = false;

    // Reads every member but `online` (false). An absent or null key gives the member's default;
    // "forceAlwaysRelay" is true only for the string "true". Throws PeerRecordError when a present
    // value has the wrong type: a text member that is not a string, "tags" that is not an array of
    // strings, "same_server" that is not a boolean.
    static Peer fromJson(const nlohmann::json& json);
    static Peer fromJson(const nlohmann::ordered_json& json);

    // The full form: the fourteen keys in their fixed order; "forceAlwaysRelay" as the string
    // "true" or "false", "same_server" as a boolean or null.
    nlohmann::ordered_json toJson() const;
    // The address-book cache's form: id, username, hostname, platform, alias, tags, and "hash"
    // last when asked for.
    nlohmann::ordered_json toCustomJson(bool includingHash) const;
    // The group cache's form: id, username, hostname, platform, loginName, device_group_name.
    nlohmann::ordered_json toGroupCacheJson() const;

    // Every member of `other` with `online` false.
    static Peer copy(const Peer& other);
    // The alias when there is one, else the id (the peers view sorts by it).
    QString getId() const { return alias.isEmpty() ? id : alias; }
};

// Why a `Peers` list last notified.
enum class UpdateEvent { load, online };
// "UpdateEvent." and the member's name.
QString updateEventText(UpdateEvent event);

// The change-notifying list behind one peer tab, bound to its load event in the window's handler
// registry and to the core's online answers ("callback_query_onlines"), both under its list name.
// A registration already held under that name stays (the window's first list of a name is the one
// fed); the list never removes its own, and a handler of a list that is gone does nothing.
class Peers : public ChangeNotifier {
  public:
    using Getter = std::function<std::optional<QList<Peer>>()>;

    // Without a getter the records come from the load event's "peers" text; with one, the event
    // is only a signal and the records are what the getter returns then. Registers nothing in an
    // instance without a bridge holder.
    Peers(UiInstance& instance, Getter peersGetter, QString loadEventName, QString listName);
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    const QString& listName() const { return m_listName; }
    const QString& loadEventName() const { return m_loadEventName; }
    const QList<Peer>& peers() const { return m_peers; }
    const QStringList& ids() const { return m_ids; }
    UpdateEvent lastEvent() const { return m_lastEvent; }

  private:
    void updatePeers(const QJsonObject& event);
    void updateOnlineState(const QJsonObject& event);
    // The records of a "peers" text. A text that is no JSON array of objects gives an empty list;
    // a record with a value of the wrong type gives none, so that the list keeps what it had.
    // Both are logged.
    std::optional<QList<Peer>> decodePeers(const QString& text) const;

    QString m_listName;
    QString m_loadEventName;
    Getter m_peersGetter;
    QList<Peer> m_peers;
    QStringList m_ids;
    UpdateEvent m_lastEvent = UpdateEvent::load;
    std::shared_ptr<Peers*> m_self;
};

// The tabs of the peer lists.
class PeerTabModel : public ChangeNotifier {
  public:
    // The left Shift key is held (several peers can be selected).
    void setShiftDown(bool down) { m_shiftDown = down; }
    bool shiftDown() const { return m_shiftDown; }

  private:
    bool m_shiftDown = false;
};

}  // namespace quillmar::model
