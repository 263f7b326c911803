#pragma once

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/common/draggable_position.h"
#include "ui/common/shell_context.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/widgets/small_views.h"
#include "ui/models/quality_monitor_model.h"
#include "ui/utils/observable.h"

// The panels that float over a session's picture: the overlay that can block the picture while
// the chat window has the focus, the floating chat window, the mobile-actions bar and the
// quality monitor.
namespace quillmar::widgets {

class BlockableOverlay;
class BlockableOverlayState;

// One row of the quality monitor: its label (shown as it is, not translated), its value and,
// for the delay, its own colour.
struct QualityMonitorRow {
    QString label;
    QString value;
    bool highlighted = false;  // drawn green
};

// The delay as shown: "-" without a delay, "0" while the frame rate is absent or holds nothing
// but zeros and blanks, else the delay.
QString qualityDelayText(const model::QualityMonitorData& data);
// Speed, FPS, Delay (with "ms"), Target Bitrate (with "kb"), Codec and Chroma; "-" for what is absent.
std::vector<QualityMonitorRow> qualityMonitorRows(const model::QualityMonitorData& data);

// What the floating chat window and the overlay use of a session's chat model.
class ChatWindowModel {
  public:
    virtual ~ChatWindowModel() = default;
    // The model keeps the overlay: its chat window goes in there, and it follows `middleBlocked`.
    virtual void setOverlayState(BlockableOverlayState& state) = 0;
    // On while the chat window has the focus.
    virtual utils::Observable<bool>& chatWindowFocus() = 0;
    virtual void hideChatWindowOverlay() = 0;
    virtual void setChatWindowPosition(QPointF position) = 0;
    // The chat view (messages and input) shown in the window.
    virtual QWidget* createChatPage() = 0;
};

// The state of a session's overlay: whether its middle layer blocks the picture, and what a
// press on the blocking layer does.
class BlockableOverlayState {
  public:
    void setMiddleBlocked(bool blocked) { m_middleBlocked.set(blocked); }
    bool middleBlocked() const { return m_middleBlocked.value(); }
    // Called with the new value on every change, for as long as the subscription is kept.
    [[nodiscard]] utils::Observable<bool>::Subscription addMiddleBlockedListener(std::function<void(bool)> listener);
    std::function<void()> onMiddleBlockedClick;

    // Binds the overlay to a session: the session's dialogs show in it, its chat model keeps it,
    // and a press on the blocking layer unblocks.
    void applyFfi(OverlayDialogManager& dialogs, ChatWindowModel* chat);

    // A floating panel above the blocking layer and below the dialogs; it keeps its own place.
    void insertPanel(QWidget* panel);
    void removePanel(QWidget* panel);
    OverlayHost* dialogHost() const;
    BlockableOverlay* view() const { return m_view; }

  private:
    friend class BlockableOverlay;
    void attach(BlockableOverlay* view);

    utils::Observable<bool> m_middleBlocked{false};
    QPointer<BlockableOverlay> m_view;
    OverlayDialogManager* m_dialogs = nullptr;
};

// The overlay stack of a session view, bottom to top: the picture, the middle layer (while
// blocked, a transparent surface that takes every pointer event), the floating panels and the
// dialogs.
class BlockableOverlay : public QWidget {
  public:
    BlockableOverlay(QWidget* underlying, BlockableOverlayState& state, QWidget* parent = nullptr);

    QWidget* middleLayer() const { return m_middle; }
    OverlayHost* dialogHost() const { return m_dialogs; }
    void insertPanel(QWidget* panel);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* m_underlying;
    QWidget* m_middle;
    OverlayHost* m_dialogs;
};

// The chat window's title bar: a drag on it moves the window.
class CustomAppBar : public QWidget {
  public:
    CustomAppBar(std::function<void(QPointF delta)> onDrag, QWidget* bar, QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    std::function<void(QPointF)> m_onDrag;
    QPointF m_last;
};

// The floating chat window, 250 × 350 by default: its title bar (the chat icon and "Chat", full
// while the chat has the focus, faded otherwise, and a close button) drags it; it moves up over
// an on-screen keyboard. Placed at `chatInitPos` the first time.
class DraggableChatWindow : public Draggable {
  public:
    DraggableChatWindow(common::ShellContext& context, ChatWindowModel& chat, common::DraggableKeyPosition& position,
                        QPointF chatInitPos, QWidget* window, double width = 250, double height = 350);

    QWidget* title() const { return m_title; }
    double titleOpacity() const;

  private:
    QWidget* m_title = nullptr;
};

struct MobileActions {
    std::function<void()> onBackPressed;
    std::function<void()> onHomePressed;
    std::function<void()> onRecentPressed;
    std::function<void()> onHidePressed;
};

// The floating bar of a mobile peer's navigation buttons (back, home, recent apps) and a hide
// button, 200 × 45 at scale 1; a drag anywhere on it moves it.
class DraggableMobileActions : public Draggable {
  public:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 45;

    DraggableMobileActions(double scale, common::DraggableKeyPosition& position, MobileActions actions,
                           QWidget* window);
};

// The translucent table of a session's transfer quality; empty and of no size while hidden. It
// follows its model's notifications.
class QualityMonitor : public QWidget {
  public:
    explicit QualityMonitor(const model::QualityMonitorModel& model, QWidget* parent = nullptr);

    // The texts shown, row by row: label and value.
    QList<QPair<QString, QString>> shownRows() const;
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuild();

    const model::QualityMonitorModel& m_model;
    QWidget* m_table;
};

}  // namespace quillmar::widgets
