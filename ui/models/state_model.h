#pragma once

#include <QMap>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/platform_flags.h"
#include "ui/common/generated/shell_core.h"
#include "ui/utils/observable.h"

namespace quillmar::state_model {

enum class SvcStatus { notReady, connecting, ready };

// The observable state of one window: its id, fullscreen, maximised and minimised state, the
// sizes of its resize edge and border, whether the tab bar shows, and values that views of
// several subsystems share. One per window instance.
class StateGlobal {
  public:
    static constexpr double kResizeEdgeSize = 5.0;

    // Asks the window service to put window `windowId` into or out of fullscreen; not awaited.
    using FullscreenRequest = std::function<void(int windowId, bool fullscreen)>;

    explicit StateGlobal(FullscreenRequest requestFullscreen = {});

    // Switches fullscreen; with `procWnd` false only the state changes, not the window.
    void setFullscreen(bool value, bool procWnd = true);
    void procFullscreenNative(bool procWnd);
    double refreshResizeEdgeSize();
    // Ignored while fullscreen; a change refreshes the resize edge.
    void setMaximized(bool value);

    // The input source the core uses for sessions: the cached name unless it is empty or
    // `force` asks the core again.
    QString getInputSource(common::ShellCore& core, bool force = false);
    // Stores a session's input source in the core, then caches the core's answer.
    QCoro::Task<> setInputSource(common::ShellCore& core, QUuid sessionId, QString value);

    // The resolution entry last chosen for a peer's display; none when nothing was stored.
    void setLastResolutionGroupValue(const QString& peerId, int display, std::optional<QString> value);
    std::optional<QString> getLastResolutionGroupValue(const QString& peerId, int display) const;
    void resetLastResolutionGroupValues(const QString& peerId);
    int tabBarHeight() const { return fullscreen.value() ? 0 : 28; }

    int windowId = -1;
    utils::Observable<bool> fullscreen{false};
    bool isMinimized = false;
    utils::Observable<bool> isMaximized{false};
    utils::Observable<bool> showTabBar{true};
    utils::Observable<double> resizeEdgeSize{kResizeEdgeSize};
    utils::Observable<double> windowBorderWidth{common::kWindowBorderWidth};
    utils::Observable<SvcStatus> svcStatus{SvcStatus::notReady};
    utils::Observable<int> videoConnCount{0};
    utils::Observable<bool> isFocused{false};
    utils::Observable<bool> isPortrait{false};
    utils::Observable<QString> updateUrl{QString()};
    QString inputSource;
    // The resolution entry last chosen, per peer id and display index.
    QMap<QString, QMap<int, std::optional<QString>>> lastResolutionGroupValues;

  private:
    FullscreenRequest m_requestFullscreen;
};

}  // namespace quillmar::state_model
