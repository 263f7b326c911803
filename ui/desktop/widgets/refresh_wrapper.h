#pragma once

#include <QWidget>

#include <functional>

namespace quillmar::desktop {

// The root of a window's views: it shows what its builder makes, and rebuilding it rebuilds
// every view below it and re-applies the window's theme to the system's title bar.
class RefreshWrapper : public QWidget {
  public:
    RefreshWrapper(const std::function<QWidget*(QWidget* wrapper)>& builder, QWidget* parent = nullptr);

    // The wrapper above `widget`, or null (which is logged).
    static RefreshWrapper* of(const QWidget* widget);
    void rebuild();
};

}  // namespace quillmar::desktop
