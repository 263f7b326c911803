/*
 * Builds one window's shell and keeps its theme, language and back navigation working. The
 * constructor reads the start arguments, creates the context first and then the dialogs, window
 * services and overlays that depend on it. Theme changes travel through the context's brightness:
 * setting it triggers the binding on the root view, which restyles the window. Reloads go the
 * other way round, from the free functions at the end into the shell, which tells its views to
 * read their texts again.
 */
#include "ui/common/shell_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/directory_picker.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/translate.h"
#include "ui/common/window_frame.h"
#include "ui/common/window_root.h"
#include "ui/main/start_arguments.h"
#include "ui/main/supported_locales.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::common {

namespace {

constexpr const char* kLogTarget = "ui::shell";

// Turns the back key and Alt+Left of the window into a back navigation.
class BackKeyFilter : public QObject {
  public:
    BackKeyFilter(QObject* parent, widgets::BackInterceptors& back) : QObject(parent), m_back(back) {}

  protected:
    // Returning true swallows the key press, so that happens only when a back handler took it.
    // Otherwise the key goes on to the root as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers are compared for equality, so Ctrl+Alt+Left is not a back key.
        const bool back =
            key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
        return back && m_back.handleBack();
    }

  private:
    widgets::BackInterceptors& m_back;
};

}  // namespace

theme::Brightness platformBrightness() {
    // Lightness runs from 0 to 255 and is split in the middle: a window colour of 240 counts as
    // light, one of 50 as dark.
    return QApplication::palette().color(QPalette::Window).lightness() >= 128 ? theme::Brightness::light
                                                                              : theme::Brightness::dark;
}

ShellWindow::ShellWindow(UiInstance& instance)
    : m_instance(instance),
      m_core([&instance]() -> bridge::QuillmarImpl& { return native_model::PlatformFFI::of(instance).ffiBind(); }),
      m_state([&instance](int windowId, bool on) {
          // A negative ID stands for the window without one, the main window, which the host knows
          // as 0.
          instance.host().windows().setFullScreen(windowId < 0 ? 0 : windowId, on);
      }),
      m_channel([&instance](const QString& method, const QVariantMap& arguments) {
          return instance.host().channel().invokeMethod(method, arguments);
      }) {
    const host_api::WindowId id = instance.windowId();
    const main::StartArguments start = main::readStartArguments(instance.bootArgs());
    // The install page is decided first; other starts map to their own type, and one that maps to
    // none is treated as the main window.
    const DesktopType desktopType = start.kind == main::WindowKind::installPage
                                        ? DesktopType::install
                                        : main::desktopTypeOf(start).value_or(DesktopType::main);
    m_context = std::make_unique<ShellContext>(
        m_core, main::resolveLocale(native_model::PlatformFFI::of(instance).platform().localeName()), desktopType);
    // A session window takes its ID and kind from its start arguments, but only if they were read
    // without a problem. Otherwise the host's ID is used and the kind stays absent: host window 3
    // gets windowId 3, while host window 0 gets none, which marks the main window.
    if (start.kind == main::WindowKind::sessionWindow && start.problem.isEmpty()) {
        m_context->windowId = start.windowId;
        m_context->windowType = start.windowType;
        m_state.windowId = start.windowId;
    } else if (id != 0) {
        m_context->windowId = static_cast<int>(id);
        m_state.windowId = static_cast<int>(id);
    }
    m_context->launchUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_context->directoryPicker = dialogDirectoryPicker();
    // Set before the overlays are attached, because attachOverlays styles the root from this
    // value.
    m_context->brightness.set(theme::currentBrightness(theme::getThemeModePreference(m_core), platformBrightness()));
    m_dialogs = std::make_unique<widgets::OverlayDialogManager>(*m_context, &m_back);
    // Looked up on each call, since the overlay is only created further down by attachOverlays.
    // The context's QPointer also turns null once the overlay is deleted.
    m_dialogs->overlayKeyState.navigatorOverlay = [this] {
        return static_cast<widgets::OverlayHost*>(m_context->navigatorOverlay.data());
    };
    m_windowService = std::make_unique<utils::HostWindowService>(instance.host().windows(), id);
    m_frames = std::make_shared<utils::HostFrameControl>(instance.host().windows(), id, m_state);
    // The manager gets its saving and restoring of window positions as callbacks, which capture
    // this shell and go through the shared frame control.
    m_manager = std::make_unique<utils::QuillmarMultiWindowManager>(
        m_core, *m_windowService,
        [this](utils::WindowType type, int windowId, const QString& peerId) {
            restoreWindowPosition(m_core, m_frames, RestoreTarget{type, windowId, peerId, std::nullopt},
                                  m_context->timers);
        },
        [this](utils::WindowType type, int windowId) { return saveWindowPosition(m_core, m_frames, type, windowId); });
    m_draggablePositions = std::make_unique<DraggablePositions>(m_core, m_context->timers);
    // The only place that attaches the overlays, the back keys and the theme binding, so the root
    // view has to exist by the time the shell is first used.
    if (QWidget* root = rootWidget(instance)) {
        attachOverlays(root);
    }
}

ShellWindow::~ShellWindow() {
    // Dialogs first: their views refer to the context. The window's root outlives the shell for a
    // moment, so nothing on it may reach the shell any more.
    m_dialogs.reset();
    // The filter refers to m_back, which goes away with the shell. As a child of the root it may
    // already be deleted; the QPointer is then null and the delete does nothing.
    delete m_backKeyFilter.data();
}

ShellWindow& ShellWindow::of(UiInstance& instance) { return instance.component<ShellWindow>(); }

ShellWindow* ShellWindow::of(const QWidget* widget) {
    UiInstance* instance = UiInstance::of(widget);
    return instance != nullptr ? &instance->component<ShellWindow>() : nullptr;
}

void ShellWindow::attachOverlays(QWidget* root) {
    auto* overlay = new widgets::OverlayHost(root);
    m_context->navigatorOverlay = overlay;
    // Qt stacks a later child above earlier ones, so toasts start out over the dialogs' overlay.
    m_context->toastLayer = new widgets::ToastLayer(root);
    m_backKeyFilter = new BackKeyFilter(root, m_back);
    root->installEventFilter(m_backKeyFilter);
    // Styles the root once with the brightness chosen in the constructor; the binding below takes
    // care of later changes.
    applyBrightness(m_context->brightness.value());
    m_context->brightness.bind(root, [this](theme::Brightness b) { applyBrightness(b); });
}

void ShellWindow::applyBrightness(theme::Brightness brightness) {
    if (QWidget* root = rootWidget(m_instance)) {
        theme::applyTheme(root, brightness == theme::Brightness::dark ? theme::ThemeData::darkTheme()
                                                                      : theme::ThemeData::lightTheme());
    }
}

// Hands the stored preference and the platform notice to theme::changeDarkMode. The callback only
// sets the brightness, and the binding made in attachOverlays restyles the window from there. It
// captures this shell, which must therefore outlive the task.
QCoro::Task<> ShellWindow::changeDarkMode(theme::ThemeMode mode) {
    // Named before the wait: GCC 12 mishandles temporaries built inside a co_await expression.
    std::function<void(theme::ThemeMode)> apply = [this](theme::ThemeMode m) {
        m_context->brightness.set(theme::currentBrightness(m, platformBrightness()));
    };
    QCoro::Task<> changed = theme::changeDarkMode(m_core, mode, isMainWindow(), std::move(apply), m_channel);
    co_await changed;
}

void ShellWindow::reload() {
    const host_api::WindowId id = m_instance.windowId();
    VORN_DEBUG(kLogTarget,
               "=====Global State Rebuild (win-{})=====", id == 0 ? std::string("main") : std::to_string(id));
    QWidget* root = rootWidget(m_instance);
    if (root != nullptr) {
        // Views re-read their models and texts on a language change. A widget hands the event
        // on to its children, so each view gets it once from its top-level parent.
        for (QWidget* widget : root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QEvent change(QEvent::LanguageChange);
            // sendEvent delivers at once, so an event on the stack is enough and the views have
            // read their new texts before the repaint is requested below.
            QApplication::sendEvent(widget, &change);
        }
    }
    theme::updateSystemWindowTheme(m_core, m_channel);
    if (root != nullptr) {
        root->update();
    }
}

QString translate(UiInstance& instance, const QString& text) {
    return ShellWindow::of(instance).context().translate(text);
}

QString translate(const QWidget* widget, const QString& text) {
    ShellWindow* shell = ShellWindow::of(widget);
    // A widget outside any instance has no locale to translate with, so its text comes back
    // unchanged.
    return shell != nullptr ? shell->context().translate(text) : text;
}

void reloadCurrentWindow(UiInstance& instance) {
    // Tested before ShellWindow::of, which would otherwise create the shell while there is no root
    // to attach its overlays to.
    if (rootWidget(instance) == nullptr) {
        VORN_DEBUG(kLogTarget, "reload current window failed, global view context does not exist");
        return;
    }
    ShellWindow::of(instance).reload();
}

void reloadAllWindows(UiInstance& instance) {
    reloadCurrentWindow(instance);
    host_api::WindowService& windows = instance.host().windows();
    for (host_api::WindowId id : windows.subWindowIds()) {
        // This window was already rebuilt above. Called in window 2 with sub-windows 1, 2 and 3,
        // the loop sends "rebuild" to 1 and 3 only.
        if (id == instance.windowId()) {
            continue;
        }
        // Not awaited: each window rebuilds on its own turn.
        (void)windows.invokeMethod(instance.windowId(), id, QStringLiteral("rebuild"), QJsonValue());
    }
}

}  // namespace quillmar::common
