#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json_fwd.hpp>

#include "ui/models/change_notifier.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::bridge {
class QuillmarImpl;
}

namespace quillmar::utils {
class Timers;
}

namespace quillmar::model {

class FFI;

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

// The peer tabs, by index.
enum class PeerTabIndex { recent = 0, fav = 1, lan = 2, ab = 3, group = 4 };
// "PeerTabIndex." and the member's name.
QString peerTabIndexText(PeerTabIndex tab);

// The tabs of the peer lists: which ones the build allows, which the user shows, their order and
// the current one, and the multi-selection of peers in the current tab. The order and the
// visibility are stored as local user-interface options when they change ("peer-tab-order",
// "peer-tab-visible"); the current tab is only read ("peer-tab-index"). Without a bridge the
// model starts from its defaults and stores nothing.
class PeerTabModel : public ChangeNotifier {
  public:
    static constexpr int kTabCount = 5;
    using Flags = std::array<bool, kTabCount>;

    // Reads the build's flags and the three stored values through the session object's bridge.
    PeerTabModel(std::weak_ptr<FFI> ffi, utils::Timers& timers);
    PeerTabModel(const PeerTabModel&) = delete;
    PeerTabModel& operator=(const PeerTabModel&) = delete;

    int currentTab() const { return m_currentTab; }
    const Flags& isEnabled() const { return m_isEnabled; }
    const Flags& tabVisibleFlags() const { return m_tabVisibleFlags; }
    const QList<int>& tabOrdering() const { return m_tabOrdering; }
    // Shown and allowed.
    Flags isVisibleEnabled() const;
    // The tabs of the bar, left to right.
    QList<int> visibleEnabledOrderedIndexs() const;
    // The tab's translated name; another index as its number.
    QString tabTooltip(int index) const;

    // Neither validated nor stored.
    void setCurrentTab(int index);
    void setTabVisible(int index, bool show);
    // Moves a tab of the bar: positions in `visibleEnabledOrderedIndexs`, the new one counted
    // before the moved tab is taken out (as a drag-to-reorder row reports them).
    void reorder(int oldIndex, int newIndex);

    bool multiSelectionMode() const { return m_multiSelectionMode; }
    // Leaving the mode empties the selection and forgets the last clicked peer. Always notifies.
    void setMultiSelectionMode(bool on);
    // Toggles the peer, or with Shift held the range from the last clicked peer to it, to the
    // opposite of the clicked peer's former state. Nothing outside the multi-selection mode.
    void select(const Peer& peer);
    bool isPeerSelected(const QString& id) const;
    void selectAll();
    const QList<Peer>& selectedPeers() const { return m_selectedPeers; }
    const QString& lastSelectedId() const { return m_lastSelectedId; }

    const QList<Peer>& currentTabCachedPeers() const { return m_currentTabCachedPeers; }
    // Takes the list on the next turn of the event loop; notifies only when the list turns empty
    // or stops being empty.
    void setCurrentTabCachedPeers(QList<Peer> peers);

    // The left Shift key is held; notifies only in the multi-selection mode.
    void setShiftDown(bool down);
    bool shiftDown() const { return m_shiftDown; }

  private:
    void readStoredValues(bridge::QuillmarImpl& bridge);
    void applyFirstVisibleRule();
    void store(const QString& key, const QString& value);

    std::weak_ptr<FFI> m_ffi;
    utils::Timers& m_timers;
    int m_currentTab = 0;
    Flags m_isEnabled{true, true, true, true, true};
    Flags m_tabVisibleFlags{true, true, true, true, true};
    QList<int> m_tabOrdering{0, 1, 2, 3, 4};
    bool m_multiSelectionMode = false;
    QList<Peer> m_selectedPeers;
    QList<Peer> m_currentTabCachedPeers;
    bool m_shiftDown = false;
    QString m_lastSelectedId;
    // Deferred hand-backs reach the model through it, and skip a model that is gone.
    std::shared_ptr<PeerTabModel*> m_self = std::make_shared<PeerTabModel*>(this);
};

}  // namespace quillmar::model
