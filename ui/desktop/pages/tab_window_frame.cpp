/*
 * Builds the shell around a tabbed session window and carries its traffic with other windows.
 * addTabWindowFrame() nests the tabs in a WindowBorder that fills the window, while the free
 * functions register a handler for incoming calls, log them and unpack their arguments. Calls to
 * the main window are spawned as coroutines through callMainWindow(), so neither the "New
 * Connection" button nor hideSessionWindow() waits for an answer.
 */
#include "ui/desktop/pages/tab_window_frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "libs/redact/redact.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/widgets/common_views.h"
#include "ui/desktop/widgets/action_icon.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::session_tab_window";

// Strings come out as they are, without quotes, and objects and arrays as compact JSON. Null and
// undefined both read "null"; a number or bool goes through its variant, so true becomes "true".
QString argumentText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isObject()) return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isNull() || value.isUndefined()) return QStringLiteral("null");
    return value.toVariant().toString();
}

// Method and argument are taken by value so that the coroutine owns them while suspended. The
// manager is only referenced and has to outlive the call; its answer is dropped.
QCoro::Task<> callMainWindow(utils::QuillmarMultiWindowManager& manager, QString method, QJsonValue argument) {
    co_await manager.call(utils::WindowType::Main, method, argument);
}

// The border drawn around a session window, of the window state's width (none in full screen) in
// the theme's colour: the canvas of the session pages lies inside it, where it places the
// picture and maps the pointer.
class WindowBorder : public QWidget {
  public:
    WindowBorder(common::ShellContext& context, state_model::StateGlobal& state, QWidget* child) : m_context(context) {
        setObjectName(QStringLiteral("windowBorder"));
        auto* layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        layout->addWidget(child);
        const auto place = [layout](double width) {
            // Layout margins are whole pixels, so the width is rounded to the nearest: 1.5 gives 2
            // on each side.
            const int w = static_cast<int>(std::lround(width));
            layout->setContentsMargins(w, w, w, w);
        };
        place(state.windowBorderWidth.value());
        state.windowBorderWidth.bind(this, place);
        // A repaint is enough here because paintEvent() looks the colour up afresh each time.
        context.brightness.bind(this, [this](theme::Brightness) { update(); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme::toColor(m_context.themeData().colors.windowBorder));
    }

  private:
    common::ShellContext& m_context;
};

}  // namespace

DesktopTab* addTabWindowFrame(QWidget& window, common::ShellWindow& shell, DesktopTabController& controller,
                              TabWindowFrameOptions options) {
    common::ShellContext& context = shell.context();
    DesktopTabOptions frame;
    ActionIconOptions add;
    add.message = QStringLiteral("New Connection");
    add.icon = tabbarIcon(TabbarGlyph::newConnection);
    add.onTap = [&shell] {
        utils::spawn(callMainWindow(shell.windowManager(), QStringLiteral("main_window_on_top"), QJsonValue()),
                     "main_window_on_top");
    };
    auto* addButton = new ActionIcon(context, std::move(add));
    addButton->setObjectName(QStringLiteral("newConnectionButton"));
    frame.tail = addButton;
    frame.labelGetter = DesktopTab::tablabelGetter(shell.core());
    frame.tabBuilder = std::move(options.tabBuilder);
    frame.onWindowCloseButton = std::move(options.onWindowCloseButton);
    auto* tabs = new DesktopTab(TabFrameWindow::of(shell), controller, std::move(frame), &window);
    tabs->setObjectName(QStringLiteral("desktopTab"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The border widget wraps the tabs and is the layout's one item, so its margins alone decide
    // how much of the window the tabs get.
    layout->addWidget(new WindowBorder(context, shell.stateGlobal(), common::workaroundWindowBorder(tabs)));
    return tabs;
}

void setWindowCallHandler(UiInstance& instance, QWidget* owner, WindowCallHandler handler) {
    instance.host().windows().setMethodHandler(
        instance.windowId(),
        [token = instance.lifetime(), guard = QPointer<QWidget>(owner), handler = std::move(handler)](
            host_api::WindowId from, QString method, QJsonValue argument) -> QCoro::Task<QJsonValue> {
            // Both checks come before the handler is touched, since it may use the instance or the
            // owner. They run once per call, on entry.
            if (token.expired() || !guard) co_return QJsonValue();
            co_return co_await handler(from, std::move(method), std::move(argument));
        });
}

void logWindowCall(const QString& prefix, const QString& method, const QJsonValue& argument, host_api::WindowId from,
                   std::optional<host_api::WindowId> to) {
    // With a target of 3 the line ends in " to 3"; without one nothing is added.
    const std::string target = to ? " to " + std::to_string(*to) : std::string();
    // The argument passes through the redaction as text before it is formatted, so keep that step
    // around any new way of logging it.
    VORN_INFO(kTarget, "{} call {} with args {} from window {}{}", prefix.toStdString(), method.toStdString(),
              redact::redact_text(argumentText(argument).toStdString()), from, target);
}

QJsonObject callObject(const QJsonValue& argument) {
    // Text that fails to parse, or that holds an array, gives an empty object, so callers see
    // missing keys and no error.
    return argument.isString() ? QJsonDocument::fromJson(argument.toString().toUtf8()).object() : argument.toObject();
}

void hideSessionWindow(UiInstance& instance) {
    const host_api::WindowId id = instance.windowId();
    // The window is hidden, not destroyed, and this comes before the main window is told, whose
    // call only runs as a spawned task.
    instance.host().windows().hide(id);
    const QJsonValue argument = QJsonObject{{QStringLiteral("id"), static_cast<qint64>(id)}};
    utils::spawn(callMainWindow(common::ShellWindow::of(instance).windowManager(), QStringLiteral("hide"), argument),
                 "hide window");
}

}  // namespace quillmar::desktop
