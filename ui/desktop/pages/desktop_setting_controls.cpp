// The controls the settings tabs are built from: the option check box, the card, the radio row,
// the buttons, the indented rows and the lock bar.

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/options.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/icons.h"
#include "ui/common/widgets/identity_dialogs.h"
#include "ui/common/widgets/small_views.h"
#include "ui/desktop/pages/desktop_setting_page.h"
#include "ui/utils/spawn.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kLogTarget = "ui::settings";
// Left margin shared by SubLabeledWidget and SubButton. It is deeper than the 10 pixels of the
// check box and radio rows, so these rows read as belonging to the option above them.
constexpr int kSubIndent = 48;

// The theme's style sheet sets the fonts of labels, so their size and the disabled colour come
// from the page's style sheet (settingsStyleSheet), selected by properties: a style sheet of each
// label's own would cost a style of its own per label.
QLabel* sizedLabel(const QString& text, int pixelSize, bool enabled = true) {
    auto* label = new QLabel(text);
    // A translation that contains angle brackets would otherwise be guessed to be rich text and
    // lose characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The size must have a rule in settingsStyleSheet, which knows 15 and 20. With another number
    // no rule matches and the label keeps the theme's font size. The selectors are matched when
    // the label is first polished, so a property changed after that needs a repolish to show.
    label->setProperty("settingsFontSize", pixelSize);
    label->setProperty("settingsDisabled", !enabled);
    return label;
}

QString withAlpha(quint32 argb, double alpha) {
    QColor color = theme::toColor(argb);
    color.setAlphaF(color.alphaF() * alpha);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The button is returned without a parent, so the caller must put it in a widget's layout, which
// then owns it. The object name is made from the untranslated label and stays the same in each
// language.
QPushButton* raisedButton(common::ShellContext& context, const QString& label, std::function<void()> action,
                          bool enabled) {
    auto* button = new QPushButton(context.translate(label));
    button->setObjectName(QStringLiteral("settingsButton:") + label);
    button->setEnabled(enabled);
    // Otherwise Enter in a dialog could press this button although another widget has the focus.
    button->setAutoDefault(false);
    // The theme's filled button: raised, in the theme's colours in both brightnesses.
    button->setProperty("kind", QStringLiteral("filled"));
    // The action is connected only here. A button built disabled does nothing when clicked even if
    // it is enabled later; build a new one instead.
    if (enabled && action) {
        QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    }
    return button;
}

}  // namespace

// The colours are written into the text as fixed values, so the sheet must be made and set again
// after a theme change. Set on the page, it reaches the labels and cards below it. The five
// arguments fill %1 to %5 in order, and a new placeholder needs its argument at the same place in
// the list.
QString settingsStyleSheet(const theme::ThemeData& t) {
    return QStringLiteral(
               "QLabel[settingsFontSize=\"15\"] { font-size: 15px; }\n"
               "QLabel[settingsFontSize=\"20\"] { font-size: 20px; }\n"
               "QLabel[settingsDisabled=\"true\"] { color: %1; }\n"
               "QFrame[settingsCard=\"true\"] { background: %2; border-radius: 8px; }\n"
               "QLabel#settingsHeader { font-size: 20px; font-weight: 400; color: %3; }\n"
               "QFrame#settingsDivider { background: %4; }\n"
               "QStackedWidget#settingsPages, QScrollArea[settingsPage=\"true\"],"
               " QWidget[settingsPageContent=\"true\"] { background: %5; }\n"
               "QWidget#settingsDim { background: rgba(0,0,0,128); }\n")
        .arg(withAlpha(t.textColor, 0.6), theme::cssColor(t.cardColor), theme::cssColor(t.secondary),
             theme::cssColor(t.hintColor), theme::cssColor(t.scaffoldBackground));
}

OptionCheckBox::OptionCheckBox(common::ShellContext& context, const QString& label, const QString& key,
                               OptionCheckBoxOptions options, QWidget* parent)
    : QWidget(parent), m_context(context), m_key(key), m_options(std::move(options)) {
    setObjectName(QStringLiteral("optionCheckBox:") + key);
    bool state = readState();
    m_fixed = common::isOptionFixed(context.core, key);
    // From here on the value is what the box shows, not what is stored: with reverse, a stored
    // true gives an unchecked box. change() turns it round again before writing.
    if (m_options.reverse) {
        state = !state;
    }
    m_checked.set(state);
    // Applied after the reversal, so the given value is shown as it is. Clearing enabled makes
    // active() false, which also keeps a click from writing this made-up value to the option.
    if (m_options.fakeValue) {
        m_checked.set(*m_options.fakeValue);
        m_options.enabled = false;
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    m_box = new QCheckBox(this);
    m_box->setObjectName(QStringLiteral("optionCheckBoxBox"));
    m_box->setChecked(m_checked.value());
    m_box->setEnabled(active());
    m_label = sizedLabel(context.translate(label), 15, m_options.enabled);
    m_label->setObjectName(QStringLiteral("optionCheckBoxLabel"));
    layout->addWidget(m_box);
    layout->addWidget(m_label, 1);

    m_checked.bind(this, [this](bool value) {
        // setChecked emits toggled for changes made by code too; the blocker keeps those from
        // looking like the user's.
        const QSignalBlocker blocker(m_box);
        m_box->setChecked(value);
    });
    connect(m_box, &QCheckBox::clicked, this, [this](bool value) {
        // The box shows the stored state until the write has been read back.
        const QSignalBlocker blocker(m_box);
        // Qt has flipped the box before clicked is emitted, so the old state is put back. If the
        // write then fails, the box already shows the right thing and nothing has to be undone.
        m_box->setChecked(m_checked.value());
        change(value);
    });
}

// Both ways in, the box and the label, depend on this, and change() checks it once more. A fixed
// option stays inactive whatever the caller asked for, and m_fixed is read once, in the
// constructor.
bool OptionCheckBox::active() const { return m_options.enabled && !m_fixed; }

// Returns the stored state before any reversal; the constructor and write() each apply reverse
// themselves. A getter, when given, takes the place of the option lookup and of the scope.
bool OptionCheckBox::readState() const {
    if (m_options.optGetter) {
        return m_options.optGetter();
    }
    return common::readBoolOption(m_context.core,
                                  m_options.isServer ? common::OptionScope::global : common::OptionScope::local, m_key);
}

// Makes the label and the margin act like the box, which handles its own clicks. A press dragged
// out of the row and let go there changes nothing.
void OptionCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && active()) {
        change(!m_checked.value());
    }
}

void OptionCheckBox::change(bool boxValue) {
    if (!active()) {
        return;
    }
    // Turns the shown value back into the stored one: with reverse, ticking the box (true) writes
    // false.
    const bool state = m_options.reverse ? !boxValue : boxValue;
    utils::spawn(write(QPointer<OptionCheckBox>(this), m_context.alive, state), "option check box");
}

// Static and given a QPointer because the widget can be deleted while the coroutine is suspended,
// where a plain this would dangle. Up to the first co_await it runs inside change(), so self still
// points to the box there.
QCoro::Task<> OptionCheckBox::write(QPointer<OptionCheckBox> self, std::weak_ptr<const int> alive, bool state) {
    // Everything the write needs is copied first: the box may go while the core stores.
    const QString key = self->m_key;
    common::ShellCore& core = self->m_context.core;
    const auto setter = self->m_options.optSetter;
    const bool isServer = self->m_options.isServer;
    try {
        if (setter) {
            QCoro::Task<> written = setter(key, state);
            co_await written;
        } else {
            const common::OptionScope scope = isServer ? common::OptionScope::global : common::OptionScope::local;
            QCoro::Task<> written = common::writeBoolOption(core, scope, key, state);
            co_await written;
        }
        // The shell is checked besides the box: a box that outlived it would still read through
        // m_context below.
        if (!self || alive.expired()) {
            co_return;
        }
        // Read back instead of reusing state, so the box shows what the core really holds, also
        // when it kept another value than the one sent.
        const bool stored = self->readState();
        self->m_checked.set(self->m_options.reverse ? !stored : stored);
        if (self->m_options.update) {
            // Copied because update may rebuild the tab and delete this box, and the function with
            // it, while it runs. It is given the stored value, not the shown one: with reverse, an
            // unchecked box reports true.
            const auto update = self->m_options.update;
            update(stored);
        }
    } catch (const std::exception& error) {
        // Errors from the setter, the option write, the read-back and update all end here. They
        // are only logged.
        VORN_DEBUG(kLogTarget, "storing {} failed: {}", key.toStdString(), error.what());
    }
}

Card::Card(common::ShellContext& context, const QString& title, const std::vector<QWidget*>& children, QWidget* parent)
    : QFrame(parent), m_title(title) {
    setObjectName(QStringLiteral("settingsCard:") + title);
    setMaximumWidth(kMaxWidth);
    setProperty("settingsCard", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 15, 10);
    layout->setSpacing(4);
    QLabel* heading = sizedLabel(context.translate(title), 20);
    heading->setObjectName(QStringLiteral("settingsCardTitle"));
    heading->setContentsMargins(15, 0, 0, 6);
    layout->addWidget(heading);
    // The rows have a container of their own below the heading, so addRow can append at any time
    // without disturbing the title.
    m_rows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    layout->addWidget(m_rows);
    for (QWidget* child : children) {
        addRow(child);
    }
}

// A null row is skipped, so a caller can pass nullptr in the list for a control that does not
// apply. A real row is reparented by the layout and from then on deleted with the card.
void Card::addRow(QWidget* row) {
    if (row != nullptr) {
        m_rows->layout()->addWidget(row);
    }
}

Radio::Radio(common::ShellContext& context, const QString& value, const QString& groupValue, const QString& label,
             std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("settingsRadio:") + value);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    m_button = new QRadioButton(this);
    // Qt excludes only among buttons with the same parent, and each of these sits alone in its
    // Radio. The mark comes from comparing value with groupValue instead.
    m_button->setAutoExclusive(false);
    m_button->setChecked(value == groupValue);
    // Without a callback the row is shown for reading only: the button is disabled and the text
    // greyed.
    m_button->setEnabled(static_cast<bool>(m_onChanged));
    QLabel* text = sizedLabel(context.translate(label), 15, static_cast<bool>(m_onChanged));
    layout->addWidget(m_button);
    layout->addWidget(text, 1);
    connect(m_button, &QRadioButton::clicked, this, [this, groupValue] {
        // The group's value decides the selection; the caller rebuilds after a change.
        const QSignalBlocker blocker(m_button);
        m_button->setChecked(m_value == groupValue);
        // Comes last, as the callback may rebuild the group and delete this row. With value "a" in
        // group "b", a click leaves the button unmarked and reports "a"; the row built next with
        // group "a" carries the mark.
        choose();
    });
}

void Radio::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        choose();
    }
}

void Radio::choose() {
    if (m_onChanged) {
        // The local copy keeps the callable alive if running it deletes this row. A click on the
        // value already selected is reported too.
        const auto onChanged = m_onChanged;
        onChanged(m_value);
    }
}

Button::Button(common::ShellContext& context, const QString& label, std::function<void()> action, ButtonOptions options,
               QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 4, 0, 4);
    m_button = raisedButton(context, label, std::move(action), options.enabled);
    if (options.background) {
        // A style sheet on the button itself wins over the page's and the theme's, so the colour
        // holds for this button only and does not follow a theme change.
        m_button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; }").arg(options.background->name(QColor::HexArgb)));
    }
    if (options.tip) {
        m_button->setToolTip(context.translate(*options.tip).toHtmlEscaped());
    }
    layout->addWidget(m_button);
    layout->addStretch(1);
}

SubLabeledWidget::SubLabeledWidget(common::ShellContext& context, const QString& label, QWidget* child, bool enabled,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kSubIndent, 0, 0, 0);
    layout->setSpacing(10);
    m_label = sizedLabel(context.translate(label) + QStringLiteral(": "), 15, enabled);
    // The caption must stay on one line beside its child, which takes the remaining width.
    m_label->setWordWrap(false);
    layout->addWidget(m_label);
    if (child != nullptr) {
        layout->addWidget(child, 1);
    }
}

SubButton::SubButton(common::ShellContext& context, const QString& label, std::function<void()> action, bool enabled,
                     QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kSubIndent, 0, 0, 0);
    m_button = raisedButton(context, label, std::move(action), enabled);
    layout->addWidget(m_button);
    layout->addStretch(1);
}

// The bar is visible while locked holds true and hides itself when the value turns false. The
// shared pointer keeps that value alive as long as the bar, while context is kept by reference and
// must outlive it.
Lock::Lock(SettingsContext& context, std::shared_ptr<utils::Observable<bool>> locked, const QString& label,
           std::function<void()> unlock, QWidget* parent)
    : QFrame(parent), m_locked(std::move(locked)) {
    setObjectName(QStringLiteral("settingsLock"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 0);
    m_button = new QPushButton(context.translate(label), this);
    m_button->setObjectName(QStringLiteral("settingsButton:") + label);
    m_button->setAutoDefault(false);
    m_button->setProperty("kind", QStringLiteral("outlined"));
    // The icon takes the outlined button's text colour of the theme in force, as its label does.
    const auto paintIcon = [this, &shell = context.shell()](theme::Brightness) {
        const QColor color = theme::toColor(shell.themeData().outlinedButtonForeground);
        m_button->setIcon(QIcon(widgets::iconPixmap(widgets::Icon::lock, 20, color)));
    };
    paintIcon(context.shell().brightness.value());
    context.shell().brightness.bind(this, paintIcon);
    m_button->setMinimumHeight(42);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this, &context, unlock = std::move(unlock)] {
        // The callback is copied for each click, as a refused attempt can be repeated.
        utils::spawn(askToUnlock(QPointer<Lock>(this), context, unlock), "settings unlock");
    });
    m_locked->bind(this, [this](bool on) { setVisible(on); });
    setVisible(m_locked->value());
}

// Chooses who decides: with a PIN set, the dialog gets unlock and the system is not asked; with an
// empty PIN the user must be granted superuser rights.
QCoro::Task<> Lock::askToUnlock(QPointer<Lock> self, SettingsContext& context, std::function<void()> unlock) {
    const std::weak_ptr<const int> alive = context.shell().alive;
    const QString pin = context.core().mainGetUnlockPin();
    if (!pin.isEmpty()) {
        dialog::checkUnlockPinDialog(context.dialogs(), pin, unlock);
        co_return;
    }
    const auto showMainWindow = context.actions().showMainWindow;
    QCoro::Task<bool> asked = common::callMainCheckSuperUserPermission(context.core(), showMainWindow);
    const bool granted = co_await asked;
    // The question may stay open for long. If the bar or the shell has gone by the time it is
    // answered, a granted permission unlocks nothing.
    if (granted && self && !alive.expired()) {
        unlock();
    }
}

}  // namespace quillmar::desktop
