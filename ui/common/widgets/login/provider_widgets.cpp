/*
 * Builds the provider part of the login dialog and runs a provider login from click to result. A
 * click marks the provider as the active login in the shared LoginState, asks the user model to
 * begin, and then starts a periodic poll. Each report passes through the entry's progress object,
 * whose step may open a web page, end the login with a failure, or hand a body to the dialog. The
 * entries see each other only through activeLogin: while one runs, the others disable their
 * buttons. Waits happen in coroutines that hold the entry by QPointer, so an entry may be deleted
 * at any of them.
 */
#include "ui/common/widgets/login/provider_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_context.h"
#include "ui/common/url_launcher.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/divider.h"
#include "ui/common/widgets/login/providers.h"
#include "ui/models/ffi.h"
#include "ui/utils/spawn.h"

namespace quillmar::login {

namespace {

constexpr const char* kTarget = "ui::login";
constexpr int kPollMs = 1000;
constexpr int kColumnWidth = 200;
constexpr int kIconWidth = 20;
constexpr quint32 kFailureRed = 0xFFFF0000;

// A provider's icon, kIconWidth wide in a box 30 wide.
QLabel* iconOP(const model::OidcProvider& provider) {
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("providerIcon:") + provider.name);
    icon->setFixedSize(30, kIconWidth);
    icon->setAlignment(Qt::AlignCenter);
    QSvgRenderer renderer(providerIconSvg(provider));
    QPixmap picture(kIconWidth, kIconWidth);
    picture.fill(Qt::transparent);
    // An icon that can't be parsed leaves the pixmap transparent, so the label text keeps its
    // place.
    if (renderer.isValid()) {
        QPainter painter(&picture);
        renderer.render(&painter, QRectF(0, 0, kIconWidth, kIconWidth));
    }
    icon->setPixmap(picture);
    return icon;
}

// A provider's button: its icon and "Continue with <name>", 200 by 36.
QPushButton* buttonOP(common::ShellContext& context, const model::OidcProvider& provider) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("providerButton:") + provider.name);
    button->setFixedSize(kColumnWidth, 36);
    const QString label = context.translate(QStringLiteral("Continue with")) + " " + providerDisplayName(provider.name);
    button->setToolTip(label.toHtmlEscaped());
    // The theme's outlined look, as the dialogs' own outlined buttons.
    button->setProperty("kind", QStringLiteral("outlined"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    row->addWidget(iconOP(provider));
    auto* text = new QLabel(label);
    text->setObjectName(QStringLiteral("providerLabel"));
    text->setTextFormat(Qt::PlainText);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    const quint32 foreground = context.themeData().outlinedButtonForeground;
    // The mask drops the alpha byte and the padding keeps six digits: 0xFF00000A becomes
    // "#00000a", where unpadded hex would give "#a".
    text->setStyleSheet(QStringLiteral("color: #%1;").arg(foreground & 0xFFFFFF, 6, 16, QChar(u'0')));
    row->addWidget(text, 1);
    return button;
}

QLabel* plainLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The coroutines of one entry's login: each checks its entry after every wait, as the dialog may
// have closed meanwhile.
struct ProviderLoginRun {
    static QCoro::Task<> begin(QPointer<WidgetOP> entry) {
        std::shared_ptr<model::FFI> global = entry->m_global.lock();
        if (!global || !global->userModel) co_return;
        const QString name = entry->m_provider.name;
        QCoro::Task<> begun = global->userModel->beginProviderLogin(name);
        co_await std::move(begun);
        // Cancel or another login may have changed activeLogin during the wait; polling must not
        // start for a login that is no longer the active one.
        if (!entry || entry->m_state->activeLogin.value() != name) co_return;
        QPointer<WidgetOP> guard = entry;
        entry->m_poll.startPeriodic(kPollMs, [guard] {
            if (guard) guard->poll();
        });
    }

    static QCoro::Task<> pollOnce(QPointer<WidgetOP> entry) {
        std::shared_ptr<model::FFI> global = entry->m_global.lock();
        if (!global || !global->userModel) co_return;
        QCoro::Task<std::optional<model::ProviderLoginReport>> asked = global->userModel->providerLoginReport();
        const std::optional<model::ProviderLoginReport> report = co_await std::move(asked);
        if (!entry) co_return;
        // Cleared before the checks below, so that a dropped or empty answer doesn't block the
        // next tick.
        entry->m_polling = false;
        // A stopped timer means the login was ended while the request was out, so its late report
        // is dropped. Without a report the timer keeps running and the next tick asks again.
        if (!entry->m_poll.active() || !report) co_return;
        entry->apply(*report);
    }

    // Takes the FFI rather than the entry, so the cancel request doesn't depend on the entry,
    // which may go with the dialog meanwhile.
    static QCoro::Task<> cancel(std::weak_ptr<model::FFI> weak) {
        std::shared_ptr<model::FFI> global = weak.lock();
        if (!global || !global->userModel) co_return;
        QCoro::Task<> cancelled = global->userModel->cancelProviderLogin();
        co_await std::move(cancelled);
    }
};

// The button is built from m_provider because the parameter has been moved from by then; this
// relies on m_provider being declared before m_button.
WidgetOP::WidgetOP(common::ShellContext& context, std::weak_ptr<model::FFI> global, std::shared_ptr<LoginState> state,
                   model::OidcProvider provider, ProviderBodyHandler onBody, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_global(std::move(global)),
      m_state(std::move(state)),
      m_provider(std::move(provider)),
      m_onBody(std::move(onBody)),
      m_poll(context.timers),
      m_button(buttonOP(context, m_provider)),
      m_status(new QWidget),
      m_stateText(plainLabel(QStringLiteral("providerState"))),
      m_failedText(plainLabel(QStringLiteral("providerFailure"))),
      m_cancelRow(new QWidget) {
    setObjectName(QStringLiteral("provider:") + m_provider.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_button);
    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(0, 4, 0, 0);
    statusRow->addWidget(m_stateText);
    m_failedText->setStyleSheet(QStringLiteral("color: #%1;").arg(kFailureRed & 0xFFFFFF, 6, 16, QChar(u'0')));
    statusRow->addWidget(m_failedText, 1);
    column->addWidget(m_status);
    auto* cancelColumn = new QVBoxLayout(m_cancelRow);
    cancelColumn->setContentsMargins(0, 5, 0, 0);
    cancelColumn->addWidget(widgets::dialogButton(context, QStringLiteral("Cancel"), [this] { cancel(); }));
    column->addWidget(m_cancelRow);
    connect(m_button, &QPushButton::clicked, this, [this] { start(); });
    m_active = m_state->activeLogin.subscribe([this](const QString& active) {
        // Another provider's start clears this entry's old failure text. An empty value doesn't,
        // since apply() empties activeLogin on failure and the text must stay readable after that.
        if (!active.isEmpty() && active != m_provider.name) m_progress.clearFailure();
        refresh();
    });
    refresh();
}

bool WidgetOP::running() const { return m_state->activeLogin.value() == m_provider.name; }

// Also runs when the entry is already active, as its button stays enabled: the old poll is stopped
// and the login begins anew. activeLogin has to be set before the coroutine is spawned, because
// begin() compares it with the provider's name after its wait.
void WidgetOP::start() {
    m_poll.stop();
    m_polling = false;
    m_progress.restart();
    m_state->activeLogin.set(m_provider.name);
    refresh();
    utils::spawn(ProviderLoginRun::begin(QPointer<WidgetOP>(this)), "provider login");
}

// Emptying activeLogin keeps a begin() that is still waiting from starting the poll, and stopping
// the timer makes pollOnce() drop an answer still on its way.
void WidgetOP::cancel() {
    m_state->activeLogin.set(QString());
    m_poll.stop();
    m_progress.restart();
    refresh();
    utils::spawn(ProviderLoginRun::cancel(m_global), "cancel provider login");
}

// Keeps one request out at a time: if the one sent at 1000 ms is answered at 3500 ms, the ticks at
// 2000 and 3000 do nothing and the one at 4000 asks again.
void WidgetOP::poll() {
    if (m_polling) return;
    m_polling = true;
    utils::spawn(ProviderLoginRun::pollOnce(QPointer<WidgetOP>(this)), "provider login result");
}

void WidgetOP::apply(const model::ProviderLoginReport& report) {
    const model::ProviderLoginProgress::Step step = m_progress.apply(report);
    if (step.openUrl) {
        const QUrl page(*step.openUrl);
        if (!common::UrlLauncher(m_context).open(page)) VORN_WARN(kTarget, "the provider's login page was not opened");
    }
    // A failure or a body ends the login; a step with neither leaves the timer running for the
    // next report.
    if (step.failed || step.authBody) {
        m_poll.stop();
        m_state->activeLogin.set(QString());
    }
    refresh();
    // Last: the handler may close the dialog and so remove this entry.
    if (step.authBody) m_onBody(*step.authBody);
}

void WidgetOP::refresh() {
    const QString active = m_state->activeLogin.value();
    m_button->setEnabled(active.isEmpty() || active == m_provider.name);
    m_stateText->setText(m_progress.stateMsg() + (m_progress.stateMsg().isEmpty() ? "" : "  "));
    m_failedText->setText(m_progress.failedMsg());
    // The row outlives the login when there is a failure text to show, while the Cancel row goes
    // as soon as the login ends.
    m_status->setVisible(running() || !m_progress.failedMsg().isEmpty());
    m_cancelRow->setVisible(running());
}

// The rebuild function keeps a reference to context, so context must outlive the column.
QWidget* loginWidgetOP(common::ShellContext& context, std::weak_ptr<model::FFI> global,
                       std::shared_ptr<LoginState> state, ProviderBodyHandler onBody) {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("loginWidgetOP"));
    column->setFixedWidth(kColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto rebuild = [&context, column, layout, global, state,
                    onBody](const std::vector<model::OidcProvider>& providers) {
        // Direct children only: a recursive search would also list widgets that are deleted with
        // their parents, and they would be deleted twice. The layout isn't a widget, so it stays
        // and is filled again.
        qDeleteAll(column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        bool first = true;
        for (const model::OidcProvider& provider : providers) {
            // Dividers go only between entries: three providers give two dividers, one gives none.
            if (!first) {
                layout->addWidget(new widgets::Divider(context, QStringLiteral("loginProviderDivider")));
            }
            first = false;
            layout->addWidget(new WidgetOP(context, global, state, provider, onBody));
        }
    };
    // Fills the column from the current list; the binding below serves later changes.
    rebuild(state->providers.value());
    state->providers.bind(column, rebuild);
    return column;
}

}  // namespace quillmar::login
