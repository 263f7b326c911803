#pragma once

#include <QList>
#include <QString>

#include "ui/models/change_notifier.h"

namespace quillmar::model {

// A stored peer as the address book and the peer lists know it.
struct Peer {
    QString id;
    QString password;  // empty when the peer has no shared password
};

// A list of peers refreshed by a global event of the core.
class Peers : public ChangeNotifier {
  public:
    Peers(QString loadEvent, QString name) : loadEvent(std::move(loadEvent)), name(std::move(name)) {}

    const QString loadEvent;  // "load_recent_peers" ...
    const QString name;       // "recent peer" ...
    QList<Peer> peers;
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
