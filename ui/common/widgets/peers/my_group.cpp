/*
 * Shows the group tab as one of four screens, login, network error, progress or the lists, in step
 * with the session's group and user models. The constructor binds to the models' observables;
 * changes lead to refresh(), which swaps the screen when the facts call for another, and to
 * selectionChanged(), which rebuilds the rows and the peer view of the lists screen. A tap or
 * typed text is written to the model first, with m_writing holding back this view's own listeners,
 * and then drawn once. The session is held weakly, so its models are looked up anew.
 */
#include "ui/common/widgets/peers/my_group.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/name_colors.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/busy_indicator.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/login/login_dialog.h"
#include "ui/common/widgets/peers/elided_text.h"
#include "ui/common/widgets/peers/my_group_peer_view.h"
#include "ui/common/widgets/small_views.h"
#include "ui/models/ffi.h"
#include "ui/models/group_model.h"
#include "ui/models/user_model.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::my_group {

namespace {

// The account's login dialog, its answer left to the models it signs in.
QCoro::Task<> openLogin(model::FFI& global) {
    QCoro::Task<std::optional<bool>> dialog = login::loginDialog(global);
    co_await dialog;
}

constexpr const char* kLogTarget = "ui::my_group";
constexpr int kPanelWidth = 150;
constexpr int kRowHeight = 32;
constexpr quint32 kDeviceGroupColor = 0xFF0071FF;

// The window's search field text, one for every group view of the window, so the typed text
// survives rebuilds and tab switches.
class MyGroupState {
  public:
    explicit MyGroupState(UiInstance&) {}
    utils::Observable<QString> searchUserController{QString()};
};

// A non-owning handle on a member of the window's session object, for shared views that take
// their observables shared: the session object outlives the window's views.
template <class T>
std::shared_ptr<T> unowned(T& member) {
    // The aliasing constructor with an empty owner gives a pointer to the member without a
    // reference count, so dropping the last copy deletes nothing, and holding one does not keep
    // the session alive.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &member);
}

// Three small screens in a triangle: the device-group mark.
class DeviceGroupIcon : public QWidget {
  public:
    explicit DeviceGroupIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(19, 19);
        // Presses on the mark fall through to the row, whose button does the clicking; the avatar,
        // the name and the badge do the same.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::toColor(kDeviceGroupColor));
        // The top screen spans x 5 to 14 and the lower two 0 to 9 and 10 to 19, so the triangle is
        // centred on 9.5, the middle of the 19-pixel widget.
        painter.drawRoundedRect(QRectF(5, 1, 9, 7), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(0, 11, 9, 7), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(10, 11, 9, 7), 1.5, 1.5);
    }
};

// A circle in the name's colour holding the name's first character; an empty name shows the
// circle alone.
class Avatar : public QWidget {
  public:
    Avatar(const QString& name, QWidget* parent)
        : QWidget(parent), m_letter(name.left(1).toUpper()), m_color(theme::toColor(common::str2color(name, 175))) {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

  private:
    QString m_letter;
    QColor m_color;
};

// One row of the list: the device group's mark or the user's avatar, the name (a "Me" badge
// after the signed-in user's), the theme's highlight while selected and a divider below.
class ItemRow : public QAbstractButton {
  public:
    ItemRow(common::ShellContext& context, const AccessibleItem& item, bool highlighted, bool isMe, QWidget* parent)
        : QAbstractButton(parent), m_context(context), m_highlighted(highlighted) {
        // The prefix keeps a device group and a user of the same name apart.
        setObjectName((item.isDeviceGroup ? QStringLiteral("groupItem:") : QStringLiteral("userItem:")) + item.name);
        setProperty("highlighted", highlighted);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        // The bottom margin of 1 leaves the last pixel line of the row to the divider that
        // paintEvent() draws there.
        row->setContentsMargins(8, 0, 4, 1);
        row->setSpacing(6);
        if (item.isDeviceGroup)
            row->addWidget(new DeviceGroupIcon(this));
        else
            row->addWidget(new Avatar(item.name, this));
        // A long name is cut with an ellipsis; the row keeps its badge in view.
        auto* name = new peer_card::ElidedText(item.name, QFontInfo(font()).pixelSize(),
                                               theme::toColor(context.themeData().textColor), this);
        name->setObjectName(QStringLiteral("groupItemName"));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The full text width is the name's size hint; ignoring it stops a long name from widening
        // the row. The stretch of 1 then hands the name whatever the mark and the badge leave
        // over.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        if (isMe) row->addWidget(buildMeBadge(), 0, Qt::AlignVCenter);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const theme::ThemeData& t = m_context.themeData();
        // The highlight goes first because it fills the whole row; painted after the divider it
        // would cover it.
        if (m_highlighted) painter.fillRect(rect(), theme::toColor(t.colors.highlight));
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme::toColor(t.colors.divider));
    }

  private:
    QLabel* buildMeBadge() {
        const quint32 green = m_context.themeData().colors.meTag;
        QColor faint = theme::toColor(green);
        // An alpha of 25 out of 255 makes the badge's fill about a tenth as strong as its text and
        // border, which use the full colour.
        faint.setAlpha(25);
        auto* badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("groupMeBadge"));
        badge->setTextFormat(Qt::PlainText);
        badge->setText(m_context.translate(QStringLiteral("Me")));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        badge->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 4px;"
                           " font-size: 12px; padding: 0px 3px; }")
                .arg(theme::cssColor(green), theme::cssColor(faint.rgba())));
        return badge;
    }

    common::ShellContext& m_context;
    bool m_highlighted;
};

}  // namespace

// Binds the view to the models and builds the first screen. Without a session or either model it
// returns before any binding, so nothing later fills the tab.
MyGroup::MyGroup(UiInstance& instance, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_ffi(model::findGlobalFFI(instance)) {
    setObjectName(QStringLiteral("myGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    model::GroupModel* model = groups();
    model::UserModel* account = user();
    if (!model || !account) {
        VORN_WARN(kLogTarget, "the window has no global session object; the group tab stays empty");
        return;
    }
    // Both listeners stay quiet while m_writing is set: searchChanged() and tapped() change
    // several observables in a row and redraw by themselves once the last one is written.
    const auto follow = [this](auto&&...) {
        if (m_writing) return;
        refresh();
    };
    const auto followSelection = [this](auto&&...) {
        if (m_writing) return;
        selectionChanged();
    };
    // The name also decides which row carries the "Me" badge. refresh() returns early when the
    // screen stays the same, so the rows have to be rebuilt separately.
    account->userName.bind(this, [this](const QString&) {
        refresh();
        rebuildList();
    });
    account->networkError.bind(this, follow);
    model->pulling.bind(this, follow);
    model->peers.bind(this, follow);
    // refresh() comes first because a list that fills or empties can change the screen; the second
    // step then redraws the rows and peers if the lists are showing. The local listener is
    // captured by value, as the binding outlives the constructor.
    model->deviceGroups.bind(this, [this, followSelection](const auto&) {
        refresh();
        followSelection();
    });
    model->users.bind(this, [this, followSelection](const auto&) {
        refresh();
        followSelection();
    });
    model->isSelectedDeviceGroup.bind(this, followSelection);
    model->selectedAccessibleItemName.bind(this, followSelection);
    model->searchAccessibleItemNameText.bind(this, followSelection);
    refresh();
}

void MyGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::toColor(m_context.themeData().scaffoldBackground));
}

QString MyGroup::selectedAccessibleItemName() const {
    model::GroupModel* model = groups();
    return model ? model->selectedAccessibleItemName() : QString();
}

bool MyGroup::isSelectedDeviceGroup() const {
    model::GroupModel* model = groups();
    return model && model->isSelectedDeviceGroup();
}

QString MyGroup::searchAccessibleItemNameText() const {
    model::GroupModel* model = groups();
    return model ? model->searchAccessibleItemNameText() : QString();
}

// Returns null once the session is gone. The lock ends with this call, so the raw pointer does not
// keep the model alive: use it at once and don't store it. The same holds for user().
model::GroupModel* MyGroup::groups() const {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    return ffi ? ffi->groupModel.get() : nullptr;
}

model::UserModel* MyGroup::user() const {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    return ffi ? ffi->userModel.get() : nullptr;
}

// Picks the screen from the models' current state and replaces the old one only if the choice
// differs. New data within the lists screen is therefore not drawn here; the listeners call
// rebuildList() or selectionChanged() for that.
void MyGroup::refresh() {
    model::GroupModel* model = groups();
    model::UserModel* account = user();
    if (!model || !account) return;
    const GroupTabContent content = groupTabContent(GroupTabFacts{
        .loggedIn = account->isLogin(),
        .networkError = !account->networkError().isEmpty(),
        .pulling = model->pulling(),
        .listsEmpty = model->deviceGroups().isEmpty() && model->users().isEmpty() && model->peers().isEmpty(),
    });
    if (m_shown == content) return;
    // Recorded before the screen is built, so a nested call that reaches the same choice returns
    // instead of building it twice.
    m_shown = content;
    // Deleted later: the change may come from a button of the old content (Retry).
    if (m_content) {
        m_content->hide();
        // Losing its parent takes the old screen out of the layout now, so it holds no room beside
        // the new one while it waits for deletion.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Both pointed into the old screen. Null tells rebuildList() and rebuildPeers() that there is
    // nothing to fill; only buildLists() sets them again.
    m_list = nullptr;
    m_peers = nullptr;
    switch (content) {
        case GroupTabContent::login:
            m_content = buildLogin();
            break;
        case GroupTabContent::networkError:
            m_content = buildNetworkError();
            break;
        case GroupTabContent::progress:
            m_content = buildProgress();
            break;
        case GroupTabContent::lists:
            m_content = buildLists();
            break;
    }
    layout()->addWidget(m_content);
    // A child added to a parent that is already on screen starts out hidden, so it is shown
    // explicitly.
    m_content->show();
}

QWidget* MyGroup::buildLogin() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("groupLoginBox"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    // The session is locked at the press, not when the button is built; if it has gone by then,
    // the press does nothing.
    QPushButton* login = widgets::dialogButton(m_context, QStringLiteral("Login"), [this] {
        if (const std::shared_ptr<model::FFI> ffi = m_ffi.lock()) utils::spawn(openLogin(*ffi), "group tab login");
    });
    login->setObjectName(QStringLiteral("groupLogin"));
    column->addWidget(login, 0, Qt::AlignCenter);
    return box;
}

// Relies on refresh() having just found both models: the locked pointer is used without a check.
// The retry callback may run much later, so it keeps the weak handle and checks it again.
QWidget* MyGroup::buildNetworkError() {
    std::shared_ptr<model::FFI> ffi = m_ffi.lock();
    model::UserModel& account = *ffi->userModel;
    QWidget* view = widgets::netWorkErrorWidget(
        m_context,
        [ffi = m_ffi] {
            if (std::shared_ptr<model::FFI> alive = ffi.lock())
                utils::spawn(alive->userModel->refreshCurrentUser(), "retry the current user");
        },
        unowned(account.networkError));
    view->setParent(this);
    return view;
}

QWidget* MyGroup::buildProgress() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("groupProgress"));
    auto* column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(
        new widgets::BusyIndicator(m_context.timers, theme::toColor(m_context.themeData().primary), 36, 4), 0,
        Qt::AlignCenter);
    return box;
}

// Builds the error banner above a row with the fixed-width list panel and the peer view, which
// takes the remaining width. Like buildNetworkError() it counts on refresh() for a live model.
QWidget* MyGroup::buildLists() {
    model::GroupModel& model = *groups();
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("groupLists"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The banner's callback empties pullError in the model itself, so the message is cleared for
    // everything that follows that observable.
    column->addWidget(new widgets::ErrorBanner(
        m_context,
        [ffi = m_ffi] {
            if (std::shared_ptr<model::FFI> alive = ffi.lock()) alive->groupModel->pullError.set(QString());
        },
        unowned(model.pullError), unowned(model.pulling)));

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* panel = new QFrame(box);
    panel->setObjectName(QStringLiteral("groupPanel"));
    panel->setFixedWidth(kPanelWidth);
    panel->setStyleSheet(
        QStringLiteral("QFrame#groupPanel { background: transparent; border: 1px solid %1; border-radius: 8px; }")
            .arg(theme::cssColor(m_context.themeData().colors.border)));
    auto* panelColumn = new QVBoxLayout(panel);
    // One pixel on each side keeps the header and the list off the panel's border.
    panelColumn->setContentsMargins(1, 1, 1, 1);
    panelColumn->setSpacing(0);
    panelColumn->addWidget(buildLeftHeader());
    m_list = new QScrollArea(panel);
    m_list->setObjectName(QStringLiteral("groupListScroll"));
    // The list takes the viewport's width, so with no horizontal bar long names are cut with an
    // ellipsis rather than scrolled sideways.
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The #groupList selector matches the object name that rebuildList() gives each new list
    // widget; the two must change together.
    m_list->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, #groupList { background: transparent; }"));
    panelColumn->addWidget(m_list, 1);
    row->addWidget(panel);

    m_peers = new QWidget(box);
    m_peers->setObjectName(QStringLiteral("groupPeers"));
    auto* peersColumn = new QVBoxLayout(m_peers);
    peersColumn->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_peers, 1);
    column->addLayout(row, 1);

    // These need m_list and m_peers, so they run only after both are set; earlier they would
    // return without doing anything.
    rebuildList();
    rebuildPeers();
    return box;
}

QWidget* MyGroup::buildLeftHeader() {
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("groupSearch"));
    field->setFrame(false);
    field->setPlaceholderText(m_context.translate(QStringLiteral("Search")));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 6px 2px; }"));
    const theme::ThemeData& t = m_context.themeData();
    field->addAction(QIcon(widgets::iconPixmap(widgets::Icon::search, 16, theme::toColor(t.hintColor))),
                     QLineEdit::LeadingPosition);
    utils::Observable<QString>& controller = m_instance.component<MyGroupState>().searchUserController;
    // Restores the text typed before the screen was last rebuilt. setText() does not emit
    // textEdited, so this does not run searchChanged(), which would clear the selection.
    field->setText(controller());
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { searchChanged(text); });
    return field;
}

// Keeps the text for the window, then filters by it and drops the selected name. The two model
// writes happen under m_writing, so the view is rebuilt once and not after each. The search field
// sits outside the rebuilt parts and keeps its focus and cursor while the user types.
void MyGroup::searchChanged(const QString& text) {
    m_instance.component<MyGroupState>().searchUserController.set(text);
    model::GroupModel* model = groups();
    if (!model) return;
    m_writing = true;
    model->searchAccessibleItemNameText.set(text);
    model->selectedAccessibleItemName.set(QString());
    m_writing = false;
    selectionChanged();
}

// Works out the next selection from the current one and the tapped item, then writes its two
// halves before redrawing. Going from the user "ann" to the device group "ops", the model briefly
// holds a device group named "ann"; m_writing keeps this view from drawing that mixed state.
void MyGroup::tapped(const AccessibleItem& item) {
    model::GroupModel* model = groups();
    if (!model) return;
    const GroupSelection next = tapItem(
        GroupSelection{.isDeviceGroup = model->isSelectedDeviceGroup(), .name = model->selectedAccessibleItemName()},
        item);
    m_writing = true;
    model->isSelectedDeviceGroup.set(next.isDeviceGroup);
    model->selectedAccessibleItemName.set(next.name);
    m_writing = false;
    selectionChanged();
}

void MyGroup::selectionChanged() {
    rebuildList();
    rebuildPeers();
}

// Replaces all rows from the models' current lists, search text and selection. Does nothing while
// another screen is showing, as m_list is null then.
void MyGroup::rebuildList() {
    model::GroupModel* model = groups();
    model::UserModel* account = user();
    if (!m_list || !model || !account) return;
    const GroupSelection selection{.isDeviceGroup = model->isSelectedDeviceGroup(),
                                   .name = model->selectedAccessibleItemName()};
    // A new list widget would start at the top, so the position is saved here and put back at the
    // end.
    const int scrolled = m_list->verticalScrollBar()->value();
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("groupList"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString me = account->userName();
    for (const AccessibleItem& item :
         accessibleItems(model->deviceGroups(), model->users(), model->searchAccessibleItemNameText())) {
        // Only a user row can be marked as the signed-in user's; a device group with the same name
        // gets no badge.
        auto* row =
            new ItemRow(m_context, item, isHighlighted(selection, item), !item.isDeviceGroup && item.name == me, rows);
        // The item is copied into the handler because the list being looped over is gone by the
        // time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, item] { tapped(item); });
        column->addWidget(row);
    }
    // The stretch takes the spare height, so a short list stays packed at the top.
    column->addStretch(1);
    // The old rows go with the old widget; a tap's own row is deleted later, after its signal.
    if (QWidget* old = m_list->takeWidget()) old->deleteLater();
    // setWidget() deletes at once any widget still in the area, which is why the old one is taken
    // out beforehand.
    m_list->setWidget(rows);
    // The scroll bar limits the value to its range, so a list that became shorter ends at its last
    // position.
    m_list->verticalScrollBar()->setValue(scrolled);
}

// Replaces the peer view with one built for the current state; does nothing outside the lists
// screen.
void MyGroup::rebuildPeers() {
    if (!m_peers) return;
    // Only direct child widgets are deleted, and their own children go with them. The layout is
    // not a widget, so it survives to take the new view.
    for (QWidget* old : m_peers->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    QWidget* view = peers_view::MyGroupPeerView::build(m_instance, m_peers);
    m_peers->layout()->addWidget(view);
    view->show();
}

}  // namespace quillmar::my_group
