#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "host/api/host_services.h"
#include "ui/common/draggable_position.h"
#include "ui/common/generated/bridge_shell_core.h"
#include "ui/common/shell_context.h"
#include "ui/common/theme/theme_mode.h"
#include "ui/common/widgets/id_text_field.h"
#include "ui/common/widgets/overlay.h"
#include "ui/models/state_model.h"
#include "ui/utils/host_windows.h"
#include "ui/utils/multi_window_manager.h"
#include "ui/utils/platform_channel.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::widgets {
class IdTextField;
}

namespace quillmar::common {

// The app shell's part of one UI instance: its core operations, its context for views, the
// navigator overlay and toast layer over its window root, its back-navigation handlers and
// global dialog manager, its StateGlobal, its multi-window manager and frame control, and its
// theme. Made on first use as a component of the instance; nothing here is shared with other
// windows.
class ShellWindow {
  public:
    explicit ShellWindow(UiInstance& instance);
    ~ShellWindow();
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    static ShellWindow& of(UiInstance& instance);
    // The shell of the window that holds `widget`; null outside any instance.
    static ShellWindow* of(const QWidget* widget);

    UiInstance& instance() { return m_instance; }
    ShellCore& core() { return m_core; }
    ShellContext& context() { return *m_context; }
    widgets::OverlayDialogManager& dialogs() { return *m_dialogs; }
    widgets::BackInterceptors& backInterceptors() { return m_back; }
    state_model::StateGlobal& stateGlobal() { return m_state; }
    utils::QuillmarMultiWindowManager& windowManager() { return *m_manager; }
    utils::WindowService& windowService() { return *m_windowService; }
    std::shared_ptr<WindowFrameControl> frames() { return m_frames; }
    utils::QmPlatformChannel& platformChannel() { return m_channel; }
    bool isMainWindow() const { return m_context->isMainWindow(); }

    // Applies a theme mode (see theme::changeDarkMode); the main window also stores it.
    QCoro::Task<> changeDarkMode(theme::ThemeMode mode);
    // Rebuilds every view of the window (after a language change, or the "rebuild" window method).
    void reload();

    // The connection page's ID field, when it is shown.
    QPointer<widgets::IdTextField> idField;
    // The main window's subscription to the links that reach the application.
    host_api::Subscription linkSubscription;
    // When a title bar of this window was last tapped (milliseconds since the epoch); none yet.
    std::optional<std::int64_t> lastTapTime;
    // The remembered places of the window's floating panels (loaded by the session windows).
    DraggablePositions& draggablePositions() { return *m_draggablePositions; }

  private:
    void attachOverlays(QWidget* root);
    void applyBrightness(theme::Brightness brightness);

    UiInstance& m_instance;
    BridgeShellCore m_core;
    std::unique_ptr<ShellContext> m_context;
    widgets::BackInterceptors m_back;
    std::unique_ptr<widgets::OverlayDialogManager> m_dialogs;
    state_model::StateGlobal m_state;
    std::unique_ptr<utils::HostWindowService> m_windowService;
    std::shared_ptr<utils::HostFrameControl> m_frames;
    std::unique_ptr<utils::QuillmarMultiWindowManager> m_manager;
    utils::QmPlatformChannel m_channel;
    std::unique_ptr<DraggablePositions> m_draggablePositions;
    QPointer<QObject> m_backKeyFilter;
};

// The brightness of the platform's appearance.
theme::Brightness platformBrightness();

// Every visible text of a window goes through its translation.
QString translate(UiInstance& instance, const QString& text);
QString translate(const QWidget* widget, const QString& text);

// Rebuilds this window; logs and does nothing before the window has its root view.
void reloadCurrentWindow(UiInstance& instance);
// Rebuilds this window and asks every other window to rebuild, without waiting for them.
void reloadAllWindows(UiInstance& instance);

}  // namespace quillmar::common
