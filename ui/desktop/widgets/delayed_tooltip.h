#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/utils/timer.h"

namespace quillmar::desktop {

// A tooltip that shows `text` as it stands, line breaks kept: escaped inside a paragraph, so that
// a name from a peer is never read as markup.
QString plainTooltip(const QString& text);

// Shows a widget's tooltip once the pointer has rested on it for a fixed time, on the given
// timers instead of the style's own delay, and hides it when the pointer leaves. An empty text
// shows nothing.
class DelayedTooltip : public QObject {
  public:
    DelayedTooltip(QWidget* owner, utils::Timers& timers, int delayMs, std::function<QString()> text);

    bool shown() const { return m_shown; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void hide();

    QPointer<QWidget> m_owner;
    int m_delayMs;
    std::function<QString()> m_text;
    utils::ScopedTimer m_timer;
    bool m_shown = false;
};

}  // namespace quillmar::desktop
