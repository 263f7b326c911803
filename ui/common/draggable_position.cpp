#include "ui/common/draggable_position.h"

#include <QStringList>

#include "ui/utils/spawn.h"

namespace quillmar::common {

namespace {

constexpr int kStoreDelayMs = 500;

double clampAxis(double value, double size, double limit) {
    if (value + size > limit) {
        return limit - size;
    }
    return value < 0 ? 0 : value;
}

}  // namespace

DraggableKeyPosition::DraggableKeyPosition(ShellCore& core, QString key, utils::Timers& timers)
    : m_core(core), m_key(std::move(key)), m_store(timers) {}

std::optional<QPointF> DraggableKeyPosition::parse(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool xOk = false;
    bool yOk = false;
    const double x = parts[0].trimmed().toDouble(&xOk);
    const double y = parts[1].trimmed().toDouble(&yOk);
    if (!xOk || !yOk) {
        return std::nullopt;
    }
    return QPointF(x, y);
}

void DraggableKeyPosition::load() {
    m_position = parse(m_core.getLocalUiOption(m_key)).value_or(QPointF(kUnset, kUnset));
}

void DraggableKeyPosition::update(QPointF position) {
    m_position = position;
    scheduleStore();
}

void DraggableKeyPosition::tryAdjust(const QSizeF& window, const QSizeF& frame) {
    if (isInvalid()) {
        return;
    }
    const QPointF adjusted(clampAxis(m_position.x(), frame.width(), window.width()),
                           clampAxis(m_position.y(), frame.height(), window.height()));
    if (adjusted != m_position) {
        update(adjusted);
    }
}

void DraggableKeyPosition::scheduleStore() {
    m_store.startOnce(kStoreDelayMs, [this] {
        const QString value = QString::number(m_position.x()) + u',' + QString::number(m_position.y());
        utils::spawn(m_core.setLocalUiOption(m_key, value), "store draggable position");
    });
}

QPointF dragFrame(QPointF position, QPointF delta, const QSizeF& frame, const QSizeF& window) {
    return QPointF(clampAxis(position.x() + delta.x(), frame.width(), window.width()),
                   clampAxis(position.y() + delta.y(), frame.height(), window.height()));
}

}  // namespace quillmar::common
