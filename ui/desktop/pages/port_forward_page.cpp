/*
 * Builds a port-forward tab and drives its session through one shared FFI object. The constructor
 * spawns the session's start, lays out the table and loads the stored forwards of a tunnel page.
 * Adding or removing a forward does not touch the rows directly: the core is called, the peer's
 * record is read again, and setting m_forwards makes the subscription rebuild rows and banner.
 * Because the page can be destroyed while a call is pending, the coroutines keep their own
 * reference to the session and check the page afterwards. On destruction the session passes to a
 * static coroutine that no longer needs the page.
 */
#include "ui/desktop/pages/port_forward_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/session_page_base.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/session_shell.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::port_forward_page";
constexpr int kGapWidth = 30;
constexpr int kActionWidth = 100;
constexpr int kRowHeight = 40;
constexpr int kIconSize = 18;
constexpr quint32 kBannerColour = 0xFF2E7D32;
constexpr quint32 kBannerText = 0xFFFFFFFF;

std::string text(const QString& s) { return s.toStdString(); }

// The constructor registers the session under this tag and the destructor releases it under the
// same one, so both must build it here; peer "123" gives "pf_123".
QString registryTag(const QString& peerId) { return QStringLiteral("pf_") + peerId; }

// Style sheets read eight hex digits with alpha first, which is the order HexArgb writes:
// 0xFF2E7D32 becomes "#ff2e7d32".
QString css(quint32 argb) { return theme::toColor(argb).name(QColor::HexArgb); }

// A text of the table, shown as it stands (a peer's host name is no markup).
QLabel* cell(const QString& content, const QString& name = {}) {
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

// The arrow between the local port and the remote host; its picture follows the theme.
QLabel* arrow() {
    auto* icon = new QLabel;
    // The label starts without a picture. applyTheme finds every arrow by this name and sets its
    // pixmap, so the two names must match.
    icon->setObjectName(QStringLiteral("forwardArrow"));
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// One row of the table: the three columns share the width the gap and the action column leave.
QWidget* tableRow(QWidget* local, QWidget* gap, QWidget* host, QWidget* remote, QWidget* action, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setFixedHeight(kRowHeight);
    auto* columns = new QHBoxLayout(row);
    columns->setContentsMargins(8, 4, 8, 4);
    columns->setSpacing(8);
    columns->addWidget(local, 1);
    // An empty widget stands in for a missing arrow, so header and data rows keep the same columns
    // as the row that has one. In a row 600 wide with an action, margins take 16, four spacings 32
    // and the fixed columns 130, which leaves 422, about 140 for each stretching column.
    if (gap == nullptr) gap = new QWidget;
    gap->setFixedWidth(kGapWidth);
    columns->addWidget(gap);
    columns->addWidget(host, 1);
    columns->addWidget(remote, 1);
    // Without an action the column is left out altogether and the three stretching columns take
    // its width. Header and rows of one table must therefore agree on having it, or they stop
    // lining up.
    if (action != nullptr) {
        action->setFixedWidth(kActionWidth);
        columns->addWidget(action);
    }
    return row;
}

QLineEdit* field(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

// A port field keeps an edit only when its whole text is a port; any other edit empties it.
void filterPorts(QLineEdit* edit) {
    // textEdited comes from typing and pasting, not from setText or clear, so the correction below
    // does not call this handler again. Text that passes is left alone because setText would move
    // the cursor to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& edited) {
        const QString kept = port_forward::filterPortField(edited);
        if (kept != edited) edit->setText(kept);
    });
}

}  // namespace

PortForwardPage::PortForwardPage(UiInstance& instance, PortForwardPageParams params, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_instanceToken(instance.lifetime()), m_params(std::move(params)) {
    setObjectName(QStringLiteral("portForwardPage"));
    const QString& id = peerId();
    // Which peer's page this is, for whoever looks it up among the window's pages.
    setProperty("peer", id);
    m_ffi = model::FFI::create(instance, common::makeSessionShell(instance));
    // The session is recorded here before its start is spawned; finishDispose later hands the same
    // session to closeOwedSession.
    instance.component<OwedSessionCloses>().owe(m_ffi->sessionId);
    const std::weak_ptr<model::FFI> weak = m_ffi;
    const model::StartOptions options{.password = m_params.launch.password,
                                      .isSharedPassword = m_params.launch.isSharedPassword,
                                      .isPortForward = true,
                                      .isRdp = isRDP(),
                                      .forceRelay = m_params.launch.forceRelay,
                                      .connToken = m_params.launch.connToken};
    // The lambda takes its data as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    utils::spawn(
        [](std::weak_ptr<model::FFI> weak, QString id, model::StartOptions options) -> QCoro::Task<> {
            auto ffi = model::Alive(weak).lock();
            if (!ffi) co_return;
            model::FFI* raw = ffi.get();
            // The strong reference is given up before the wait, so a start that takes long does
            // not itself keep the session object alive after its other owners let go.
            ffi.reset();
            co_await raw->start(id, options);
        }(weak, id, options),
        "port forward page start");
    instance.component<utils::InstanceRegistry>().put(registryTag(id), m_ffi);
    VORN_INFO(kTarget, "Port forward page init success with id {}", text(id));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_banner = buildBanner();
    page->addWidget(m_banner);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("portForwardTable"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->addWidget(isRDP() ? buildRdpTable() : buildTunnelTable());
    auto* margin = new QVBoxLayout;
    margin->setContentsMargins(8, 8, 8, 8);
    margin->addWidget(box, 1);
    page->addLayout(margin, 1);

    // Subscribed after the table is built and before the first read, so rebuildRows finds its
    // layout and the first list loaded reaches the rows.
    m_forwardsSubscription = m_forwards.subscribe([this](const QList<port_forward::Forward>& forwards) {
        rebuildRows(forwards);
        updateBanner();
    });
    if (!isRDP()) refreshTunnelConfig();
    // Called directly because an RDP page never loads forwards here, and a failed read sets
    // nothing; in both cases no change of m_forwards may have come to settle the banner.
    updateBanner();
    applyTheme();
    common::ShellWindow::of(instance).context().brightness.bind(this, [this](theme::Brightness) { applyTheme(); });

    // Queued so that onSelected runs from the event loop, once the constructor has returned. Page
    // and instance are both checked again because either may be gone by then.
    const InstanceGuard alive(instance);
    QPointer<PortForwardPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, alive] {
            if (self && alive) self->afterFirstFrame();
        },
        Qt::QueuedConnection);
}

PortForwardPage::~PortForwardPage() {
    // The subscriber holds a bare pointer to this page, so it is detached before anything else is
    // taken down.
    m_forwardsSubscription.reset();
    // The window went first: its shutdown closed the session in the core.
    if (m_instanceToken.expired() || m_instance.isShutDown()) return;
    VORN_INFO(kTarget, "PORT FORWARD PAGE dispose session {} {}", text(m_ffi->sessionId.toString(QUuid::WithoutBraces)),
              text(peerId()));
    // Everything the coroutine needs is passed by value, with m_ffi moved out, because the page is
    // gone once this destructor ends. The log line above has to come first, as it still reads
    // m_ffi.
    utils::spawn(finishDispose(&m_instance, std::move(m_ffi), registryTag(peerId())), "port forward page dispose");
}

QCoro::Task<> PortForwardPage::finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString tag) {
    // The guard is taken before the first wait and tested after each one, since the instance is a
    // raw pointer that can become invalid while the coroutine is suspended. The ffi parameter
    // keeps the session object alive across the waits, until its dialogs are dismissed and its tag
    // is released.
    const InstanceGuard alive(*instance);
    co_await ffi->close(false);
    if (!alive) co_return;
    QCoro::Task<> owed = closeOwedSession(*instance, ffi);
    co_await owed;
    if (!alive) co_return;
    common::sessionDialogs(*ffi).dismissAll();
    releaseSessionTag(*instance, tag, ffi);
}

void PortForwardPage::afterFirstFrame() {
    // Both the controller and its callback are optional; without either, selecting the tab has no
    // effect here.
    if (m_params.tabController && m_params.tabController->onSelected) m_params.tabController->onSelected(peerId());
}

QWidget* PortForwardPage::buildBanner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("portForwardBanner"));
    banner->setAttribute(Qt::WA_StyledBackground, true);
    auto* lines = new QVBoxLayout(banner);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(2);
    auto* listening = new QLabel(common::translate(m_instance, QStringLiteral("Listening ...")));
    listening->setObjectName(QStringLiteral("listeningLabel"));
    auto* tip = new QLabel(common::translate(m_instance, QStringLiteral("not_close_tcp_tip")));
    tip->setObjectName(QStringLiteral("notCloseTcpTip"));
    QFont small = tip->font();
    // The tip is set at four fifths of the label's own size, so 10 points become 8.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    tip->setFont(small);
    for (QLabel* label : {listening, tip}) {
        label->setTextFormat(Qt::PlainText);
        lines->addWidget(label);
    }
    return banner;
}

QWidget* PortForwardPage::buildTunnelTable() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("forwardList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("forwardRows"));
    // Set on tunnel pages alone. It stays null on an RDP page, which is what rebuildRows tests.
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The order of the items matters: header at index 0, add row at 1, stretch last. rebuildRows
    // inserts from index 2, so another fixed row here means changing its start index and its
    // stripe calculation too.
    m_rows->addWidget(tableRow(cell(common::translate(m_instance, QStringLiteral("Local Port"))), nullptr,
                               cell(common::translate(m_instance, QStringLiteral("Remote Host"))),
                               cell(common::translate(m_instance, QStringLiteral("Remote Port"))),
                               cell(common::translate(m_instance, QStringLiteral("Action"))),
                               QStringLiteral("forwardHeader")));
    m_rows->addWidget(addRow());
    m_rows->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* PortForwardPage::addRow() {
    // The three fields exist only on a tunnel page, and add() reads them without a null check, so
    // it must not be called on an RDP page.
    m_localField = field(QStringLiteral("localPortField"));
    m_hostField = field(QStringLiteral("remoteHostField"));
    // A placeholder is not text: a host field left empty reaches addRequest as an empty string.
    m_hostField->setPlaceholderText(QStringLiteral("localhost"));
    m_remoteField = field(QStringLiteral("remotePortField"));
    filterPorts(m_localField);
    filterPorts(m_remoteField);
    auto* add = new QPushButton(common::translate(m_instance, QStringLiteral("Add")));
    add->setObjectName(QStringLiteral("addForwardButton"));
    QPointer<PortForwardPage> self(this);
    connect(add, &QPushButton::clicked, this, [self] {
        if (self) utils::spawn(self->add(), "add port forward");
    });
    return tableRow(m_localField, arrow(), m_hostField, m_remoteField, add, QStringLiteral("forwardAddRow"));
}

QWidget* PortForwardPage::buildRdpTable() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rdpTable"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(tableRow(cell(common::translate(m_instance, QStringLiteral("Local Port"))), nullptr,
                             cell(common::translate(m_instance, QStringLiteral("Remote Host"))),
                             cell(common::translate(m_instance, QStringLiteral("Remote Port"))), nullptr,
                             QStringLiteral("forwardHeader")));
    auto* newRdp = new QPushButton(common::translate(m_instance, QStringLiteral("New RDP")));
    newRdp->setObjectName(QStringLiteral("newRdpButton"));
    QPointer<PortForwardPage> self(this);
    connect(newRdp, &QPushButton::clicked, this, [self] {
        if (self) self->newRdp();
    });
    QWidget* row = tableRow(newRdp, arrow(), cell(QStringLiteral("localhost")), cell(QStringLiteral("RDP")), nullptr,
                            QStringLiteral("rdpRow"));
    // Marks the row for the even stripe colour, which applyTheme selects by this property.
    row->setProperty("stripe", 0);
    rows->addWidget(row);
    rows->addStretch(1);
    return content;
}

void PortForwardPage::rebuildRows(const QList<port_forward::Forward>& forwards) {
    if (m_rows == nullptr) return;
    // The list is emptied before the deletes, and the QPointers skip rows already gone. Deleting
    // at once, not later, takes each row out of the layout immediately, so index 2 is the stretch
    // again when the new rows go in.
    for (const QPointer<QWidget>& row : std::exchange(m_dataRows, {}))
        if (row) delete row.data();
    // After the header and the add row, before the closing stretch.
    int at = 2;
    for (const port_forward::Forward& forward : forwards) {
        const QString port = QString::number(forward.localPort);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeForwardButton:") + port);
        remove->setAutoRaise(true);
        // The port is copied because the handler outlives the loop's reference. A click thus names
        // its forward by port and not by row position.
        const int localPort = forward.localPort;
        QPointer<PortForwardPage> self(this);
        connect(remove, &QToolButton::clicked, this, [self, localPort] {
            if (self) utils::spawn(self->remove(localPort), "remove port forward");
        });
        // The fixed action width goes to this wrapper, so the button keeps its own size and sits
        // centred in the column.
        auto* action = new QWidget;
        auto* centred = new QHBoxLayout(action);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(remove, 0, Qt::AlignCenter);
        QWidget* row = tableRow(cell(port, QStringLiteral("localPort")), nullptr,
                                cell(forward.remoteHost, QStringLiteral("remoteHost")),
                                cell(QString::number(forward.remotePort), QStringLiteral("remotePort")), action,
                                QStringLiteral("forwardRow:") + port);
        // Counted from the first data row: positions 2, 3 and 4 give stripes 0, 1 and 0.
        row->setProperty("stripe", (at - 2) % 2);
        m_rows->insertWidget(at++, row);
        m_dataRows.append(row);
    }
    // The new remove buttons have no icon until this runs.
    applyTheme();
}

void PortForwardPage::updateBanner() { m_banner->setVisible(isRDP() || !m_forwards.value().isEmpty()); }

void PortForwardPage::applyTheme() {
    const theme::ThemeData& data = common::ShellWindow::of(m_instance).context().themeData();
    const quint32 even = data.scaffoldBackground;
    // The odd stripe lies six hundredths of the way from background to text colour, so it stays
    // faint in light and dark themes alike; white with black text gives channels near 240.
    const quint32 odd = theme::lerpColor(data.scaffoldBackground, data.textColor, 0.06);
    // Placeholders are numbered by argument and not by position, hence %6 in the first rule. All
    // nine are replaced in one call. The banner's label rule wins over the general QLabel rule
    // because it names an ID, which keeps banner text in its own colour.
    setStyleSheet(QStringLiteral("#portForwardPage, #forwardList, #forwardRows, #rdpTable { background: %6; }"
                                 "#portForwardBanner { background: %1; }"
                                 "#portForwardBanner QLabel { color: %2; }"
                                 "#portForwardTable { border: 1px solid %3; }"
                                 "QWidget[stripe=\"0\"] { background: %4; }"
                                 "QWidget[stripe=\"1\"] { background: %5; }"
                                 "QLabel { color: %7; }"
                                 "#addForwardButton, #newRdpButton { background: %8; color: %9; border: none;"
                                 " border-radius: 4px; padding: 5px 12px; }")
                      .arg(css(kBannerColour), css(kBannerText), css(data.colors.border), css(even), css(odd),
                           css(data.scaffoldBackground), css(data.textColor), css(data.primary), css(data.onPrimary)));
    // Icons are pixmaps that a style sheet cannot tint, so they are drawn again in the current
    // text colour.
    const QColor iconColour = theme::toColor(data.textColor);
    for (QLabel* arrow : findChildren<QLabel*>(QStringLiteral("forwardArrow")))
        arrow->setPixmap(widgets::iconPixmap(widgets::Icon::arrowForward, kIconSize, iconColour));
    // No name filter is used, since the remove buttons are the only tool buttons this page
    // creates; another one added to the page would get the close icon as well.
    for (QToolButton* remove : findChildren<QToolButton*>())
        remove->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::close, kIconSize, iconColour)));
}

void PortForwardPage::refreshTunnelConfig() {
    try {
        const QString record = m_ffi->bridge().mainGetPeerSync(peerId());
        vorn_common::Result<QList<port_forward::Forward>> forwards = port_forward::forwardsOfRecord(record);
        if (!forwards) {
            VORN_WARN(kTarget, "the forwards of {} do not read: {}", text(peerId()), forwards.error().text);
            return;
        }
        // Reached only when both the call and the decoding succeeded. Rows and banner follow
        // through the subscription, so callers need not update them.
        m_forwards.set(std::move(*forwards));
    } catch (const std::exception& e) {
        VORN_WARN(kTarget, "main_get_peer_sync failed: {}", e.what());
    }
}

QCoro::Task<> PortForwardPage::add() {
    const std::optional<port_forward::Forward> forward =
        port_forward::addRequest(m_localField->text(), m_hostField->text(), m_remoteField->text());
    // Input that makes no request ends here quietly: nothing is sent and the fields keep their
    // text.
    if (!forward) co_return;
    // Taken before the wait, as the page may be deleted during it. After that only these locals
    // may be used until self is checked, and the shared pointer keeps the session object alive for
    // the call.
    QPointer<PortForwardPage> self(this);
    const std::shared_ptr<model::FFI> ffi = m_ffi;
    std::optional<QString> failure;
    try {
        co_await ffi->bridge().sessionAddPortForward(ffi->sessionId, forward->localPort, forward->remoteHost,
                                                     forward->remotePort);
    } catch (const std::exception& e) {
        // Only the text is kept here; showing it needs the page, so it waits for the check of self
        // below, which serves success and failure alike.
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (failure) {
        VORN_WARN(kTarget, "session_add_port_forward failed: {}", text(*failure));
        showFailure(*failure);
        co_return;
    }
    for (QLineEdit* edit : {m_localField, m_hostField, m_remoteField}) edit->clear();
    refreshTunnelConfig();
}

QCoro::Task<> PortForwardPage::remove(int localPort) {
    // Same pattern as add(). The port is held by value, so the refresh at the end can delete the
    // row whose button started this.
    QPointer<PortForwardPage> self(this);
    const std::shared_ptr<model::FFI> ffi = m_ffi;
    std::optional<QString> failure;
    try {
        co_await ffi->bridge().sessionRemovePortForward(ffi->sessionId, localPort);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (failure) {
        VORN_WARN(kTarget, "session_remove_port_forward failed: {}", text(*failure));
        showFailure(*failure);
        co_return;
    }
    refreshTunnelConfig();
}

void PortForwardPage::newRdp() {
    // The result is dropped without waiting, so the handler sees only what the call itself throws;
    // a failure that comes later is not reported here.
    try {
        (void)m_ffi->bridge().sessionNewRdp(m_ffi->sessionId);
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "session_new_rdp failed: {}", e.what());
    }
}

void PortForwardPage::showFailure(const QString& failure) {
    // An exception from the message box is logged and goes no further, so add() and remove() still
    // finish normally when the failure cannot be shown.
    try {
        m_ffi->shell().msgBox({.sessionId = m_ffi->sessionId,
                               .type = QStringLiteral("custom-error"),
                               .title = QStringLiteral("Port Forward"),
                               .text = failure});
    } catch (const std::exception& e) {
        VORN_DEBUG(kTarget, "the failure cannot be shown: {}", e.what());
    }
}

}  // namespace quillmar::desktop
