#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// A settings tab whose content is built from what the core holds, and built again after a write.
namespace quillmar::desktop::settings {

// A scrolling page that shows what `build` makes on each `rebuild` (the first one included),
// keeping the scroll position. The old content is deleted later, so a control may ask for a
// rebuild from its own handler.
class RebuiltPage : public QWidget {
  public:
    RebuiltPage(const QString& objectName, std::function<QWidget*()> build, QWidget* parent = nullptr);

    void rebuild();
    QWidget* content() const { return m_scroll->widget(); }

    // Awaits `write`, then rebuilds `page` unless it or the window (`alive`) went meanwhile. A
    // failed write is logged with `what`; the page is rebuilt all the same, to show what is stored.
    static QCoro::Task<> writeThenRebuild(QPointer<RebuiltPage> page, std::weak_ptr<const int> alive,
                                          QCoro::Task<> write, QString what);

  private:
    std::function<QWidget*()> m_build;
    QScrollArea* m_scroll;
};

}  // namespace quillmar::desktop::settings
