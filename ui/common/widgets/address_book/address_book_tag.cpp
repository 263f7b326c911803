#include "ui/common/widgets/address_book/address_book_tag.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/address_book/tag_color_dialog.h"
#include "ui/common/widgets/session_option_dialogs.h"
#include "ui/desktop/widgets/anchored_popup_menu.h"
#include "ui/desktop/widgets/menu_entry.h"
#include "ui/models/ab_model.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::address_book {

namespace {

constexpr const char* kLogTarget = "ui::address_book";
constexpr int kDot = 8;
constexpr int kPadding = 6;
constexpr int kHeight = 26;

QCoro::Task<> renameTo(std::weak_ptr<model::FFI> ffi, QString oldName, QString newName) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global || newName == oldName) co_return;
    QCoro::Task<bool> renaming = global->abModel->renameTag(oldName, newName);
    co_await renaming;
}

// The rename dialog: empty and other existing names are refused under the field.
QCoro::Task<> renameTag(UiInstance& instance, QString name) {
    common::ShellWindow& window = common::ShellWindow::of(instance);
    common::ShellContext& context = window.context();
    std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    dialog::RenameOptions options{
        .validator = [ffi, name, &context](const QString& typed) -> std::optional<QString> {
            if (typed.isEmpty()) return context.translate(QStringLiteral("Can not be empty"));
            std::shared_ptr<model::FFI> global = ffi.lock();
            if (global && typed != name && global->abModel->currentAbTags()().contains(typed))
                return context.translate(QStringLiteral("Already exists"));
            return std::nullopt;
        },
        .onCancel = {},
    };
    std::function<QCoro::Task<>(QString)> submit = [ffi, name](QString typed) { return renameTo(ffi, name, typed); };
    QCoro::Task<> dialog = dialog::renameDialog(window.dialogs(), name, submit, options);
    co_await dialog;
}

QCoro::Task<> deleteTag(std::weak_ptr<model::FFI> ffi, QString name) {
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!global) co_return;
    QCoro::Task<bool> deleting = global->abModel->deleteTag(name);
    co_await deleting;
}

quint32 tagColor(const std::weak_ptr<model::FFI>& ffi, const QString& name) {
    const std::shared_ptr<model::FFI> global = ffi.lock();
    return global ? global->abModel->getCurrentAbTagColor(name) : model::kUntaggedColor;
}

// The colour dialog from the tag's colour; a colour other than the starting one is stored.
QCoro::Task<> changeColor(UiInstance& instance, QString name) {
    const std::weak_ptr<model::FFI> ffi = model::findGlobalFFI(instance);
    const quint32 start = tagColor(ffi, name);
    QCoro::Task<std::optional<quint32>> picking = pickTagColor(common::ShellWindow::of(instance).dialogs(), start);
    const std::optional<quint32> chosen = co_await picking;
    std::shared_ptr<model::FFI> global = ffi.lock();
    if (!chosen || *chosen == start || !global) co_return;
    QCoro::Task<bool> storing = global->abModel->setTagColor(name, *chosen);
    global.reset();
    co_await storing;
}

}  // namespace

std::shared_ptr<desktop::MenuEntryButton> getEntry(const QString& text, const QString& objectName,
                                                   std::function<void()> action) {
    auto button = std::make_shared<desktop::MenuEntryButton>();
    button->childBuilder = [text, objectName](const desktop::TextStyle&) -> QWidget* {
        auto* label = new QLabel(text);
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    button->proc = std::move(action);
    button->dismissOnClicked = true;
    button->padding = QMargins(12, 0, 12, 0);
    return button;
}

AddressBookTag::AddressBookTag(UiInstance& instance, AddressBookTagOptions options, QWidget* parent)
    : QAbstractButton(parent),
      m_instance(instance),
      m_context(common::ShellWindow::of(instance).context()),
      m_ffi(model::findGlobalFFI(instance)),
      m_options(std::move(options)),
      m_text(m_options.name == model::kUntaggedTag ? m_context.translate(model::kUntaggedTag) : m_options.name),
      m_color(tagColor(m_ffi, m_options.name)),
      m_background(m_context.themeData().scaffoldBackground),
      m_textColor(m_context.themeData().textColor),
      m_longPress(m_context.timers) {
    setObjectName(QStringLiteral("abTag:") + m_options.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);

    if (m_options.tags) m_options.tags->bind(this, [this](const QStringList&) { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.onTap) m_options.onTap();
    });
}

bool AddressBookTag::selected() const { return m_options.tags && (*m_options.tags)().contains(m_options.name); }

bool AddressBookTag::offersMenu() const { return m_options.showActionMenu && m_options.name != model::kUntaggedTag; }

QSize AddressBookTag::sizeHint() const {
    const int dot = m_options.name == model::kUntaggedTag ? 0 : kDot + 4;
    // One pixel more than the text's advance, which rounds down.
    return {kPadding * 2 + dot + fontMetrics().horizontalAdvance(m_text) + 1, kHeight};
}

void AddressBookTag::paintEvent(QPaintEvent*) {
    const QColor tagColor = theme::toColor(m_color);
    const bool on = selected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF chip = QRectF(rect()).adjusted(1, 2, -1, -2);
    QPainterPath path;
    path.addRoundedRect(chip, 4, 4);
    painter.fillPath(path, on ? tagColor : theme::toColor(m_background));
    int x = kPadding;
    if (m_options.name != model::kUntaggedTag) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? QColor(Qt::white) : tagColor);
        painter.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + 4;
    }
    painter.setPen(on ? QColor(Qt::white) : theme::toColor(m_textColor));
    const QRect textRect(x, 0, width() - x - kPadding, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, textRect.width()));
}

void AddressBookTag::mousePressEvent(QMouseEvent* event) {
    if (offersMenu() && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        m_menuPosition = event->globalPosition();
        m_longPressed = false;
        if (event->button() == Qt::LeftButton)
            m_longPress.startOnce(kLongPressMs, [this] {
                m_longPressed = true;
                showMenu();
            });
    }
    QAbstractButton::mousePressEvent(event);
}

void AddressBookTag::mouseReleaseEvent(QMouseEvent* event) {
    m_longPress.stop();
    // A long press opened the menu instead of a tap.
    if (event->button() == Qt::LeftButton && std::exchange(m_longPressed, false)) {
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void AddressBookTag::contextMenuEvent(QContextMenuEvent* event) {
    if (!offersMenu()) return;
    m_menuPosition = event->globalPos();
    showMenu();
}

void AddressBookTag::showMenu() {
    common::ShellContext& context = m_context;
    QWidget* overlay = context.navigatorOverlay;
    if (!overlay) {
        VORN_WARN(kLogTarget, "no overlay to show the tag menu over");
        return;
    }
    UiInstance& instance = m_instance;
    const QString name = m_options.name;
    const std::weak_ptr<model::FFI> ffi = m_ffi;
    const std::vector<std::shared_ptr<desktop::MenuEntryBase>> entries{
        getEntry(context.translate(QStringLiteral("Rename")), QStringLiteral("abTagRename"),
                 [&instance, name] { utils::spawn(renameTag(instance, name), "rename a tag"); }),
        getEntry(context.translate(QStringLiteral("Change Color")), QStringLiteral("abTagChangeColor"),
                 [&instance, name] { utils::spawn(changeColor(instance, name), "change a tag's colour"); }),
        getEntry(context.translate(QStringLiteral("Delete")), QStringLiteral("abTagDelete"),
                 [ffi, name] { utils::spawn(deleteTag(ffi, name), "delete a tag"); }),
    };
    auto route = std::make_shared<desktop::MenuRoute>();
    const QList<QWidget*> items = desktop::buildMenuItems(context, entries, desktop::MenuConfig{}, route);
    const QPointF at = overlay->mapFromGlobal(m_menuPosition);
    (void)desktop::anchored_popup_menu::showMenu(context, route, items, QRectF(at, QSizeF(0, 0)), 8);
}

}  // namespace quillmar::address_book
