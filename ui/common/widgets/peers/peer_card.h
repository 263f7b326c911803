#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/peers/peer_card_rules.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/models/peer_model.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::peer_card {

// The window's card state: the card size every card and peers view follows, and the
// hide-username build option, read once when the first card is drawn and kept.
class PeerCardSettings {
  public:
    explicit PeerCardSettings(UiInstance& instance) : m_instance(instance) {}

    utils::Observable<PeerUiType> peerCardUiType{PeerUiType::grid};
    bool hideUsername();
    // The platform's icon at `size`, drawn once per window; none for an empty platform.
    QPixmap platformIcon(const QString& platform, int size);

  private:
    UiInstance& m_instance;
    std::optional<bool> m_hideUsername;
    QHash<QString, QPixmap> m_platformIcons;
};

// The window's card size (`PeerCardSettings::peerCardUiType`).
utils::Observable<PeerUiType>& peerCardUiType(UiInstance& instance);

// Starts a session with a card's peer. An address-book peer with a book alias and no stored alias
// gets the book's alias stored first; see `connectOptions` for the password it brings.
QCoro::Task<> connectInPeerTab(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, ConnectKind kind = {});

using MenuEntries = std::vector<std::shared_ptr<desktop::MenuEntryBase>>;
using MenuBuilder = std::function<QCoro::Task<MenuEntries>()>;

// The online dot: a filled circle of radius 3, green online and orange offline, with `space`
// free on its right; its tooltip comes after 1 s.
QWidget* getOnline(common::ShellContext& context, bool online, int space, QWidget* parent = nullptr);

// The circular "more" button (radius 14, vertical dots of 18). Its own click does nothing; the
// caller opens its menu. `invert` swaps the two background colours.
class MoreButton : public QAbstractButton {
  public:
    MoreButton(common::ShellContext& context, bool invert, QWidget* parent = nullptr);
    bool hovered() const { return m_hovered; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    common::ShellContext& m_context;
    bool m_invert;
    bool m_hovered = false;
};
MoreButton* build_more(common::ShellContext& context, bool invert = false, QWidget* parent = nullptr);

// The card of one peer of the list `tab`, in the window's card size: a big card for grid, a tile
// for tile and list. A double-click connects (outside the multi-selection); a click or a long
// press selects (in it); the "more" button opens the menu `menuBuilder` makes at the point it was
// pressed.
class PeerCard : public QWidget {
  public:
    static constexpr int kLongPressMs = 500;

    PeerCard(UiInstance& instance, model::Peer peer, model::PeerTabIndex tab, MenuBuilder menuBuilder,
             QWidget* parent = nullptr);
    ~PeerCard() override;

    const model::Peer& peer() const { return m_peer; }
    model::PeerTabIndex tab() const { return m_tab; }
    PeerUiType uiType() const { return m_uiType; }
    bool hovered() const { return m_hovered; }
    // The last place the "more" button was pressed (global coordinates).
    QPointF menuPosition() const { return m_menuPosition; }
    // Shows the card's menu at `menuPosition`; completes when it is shown.
    QCoro::Task<> showPeerMenu();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The block and panel, the platform icon and, on hover, the frame; the texts, the dot and the
    // controls are the card's parts.
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuild();
    // In the multi-selection, toggles the card's peer (the tab model ignores it otherwise).
    void select();
    // Places the parts for the card's size.
    void placeLayers();
    QWidget* buildSelectionOrMore();
    void refreshSelection();

    UiInstance& m_instance;
    common::ShellContext& m_context;
    model::Peer m_peer;
    model::PeerTabIndex m_tab;
    MenuBuilder m_menuBuilder;
    PeerUiType m_uiType = PeerUiType::grid;
    bool m_hovered = false;
    bool m_multiSelection = false;
    QPointF m_menuPosition;
    quint32 m_blockColor;
    QList<quint32> m_tagColors;
    QPixmap m_platformIcon;
    QList<QPointer<QWidget>> m_parts;
    QPointer<QWidget> m_name;
    QPointer<QWidget> m_user;
    QPointer<QWidget> m_dot;
    QPointer<QWidget> m_key;
    QPointer<QWidget> m_dots;
    QPointer<QWidget> m_control;
    utils::ScopedTimer m_longPress;
    bool m_longPressed = false;
    std::vector<model::ChangeNotifier::Subscription> m_subscriptions;
    utils::Observable<PeerUiType>::Subscription m_typeSubscription;
};

}  // namespace quillmar::peer_card
