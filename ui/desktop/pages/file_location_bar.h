#pragma once

#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/desktop/widgets/scroll_animation.h"
#include "ui/models/file_listing.h"
#include "ui/utils/observable.h"
#include "ui/utils/timer.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
class FileController;
}  // namespace quillmar::model

namespace quillmar::desktop {

// The modes of a pane's location bar, in this order: the breadcrumb of the current path, the path
// as editable text, a search field.
enum class LocationStatus { bread, pathLocation, fileSearchBar };

// The location bar of a pane. In bread mode it shows the current path as a row of crumbs (each
// opens the path up to it; a Windows-style pane at "/" shows "This PC") that scrolls to its end
// 200 ms after the directory changes, and a drop-down button with "/" or "This PC" and, on a
// Windows-style pane, the drives. In the text modes it shows one field, holding the path or the
// search text; Enter opens the field's text. A tap on the bar outside its crumbs and its field
// switches between the breadcrumb and the path; the path field returns to the breadcrumb when it
// loses the focus, the search field stays until it is cleared or the bar is tapped.
class FileLocationBar : public QWidget {
  public:
    static constexpr int kScrollDelayMs = 200;
    static constexpr int kScrollMs = 200;

    FileLocationBar(common::ShellContext& context, std::shared_ptr<model::FFI> ffi, model::FileController& controller,
                    utils::Observable<LocationStatus>& mode, utils::Observable<QString>& searchText,
                    QWidget* parent = nullptr);
    ~FileLocationBar() override;

    QLineEdit* field() const { return m_field; }
    // Gives the field the focus on the next turn of the event loop.
    void focusFieldSoon();
    // The breadcrumb's horizontal scroll position and its end.
    int crumbScroll() const;
    int crumbScrollEnd() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showMode(LocationStatus mode);
    void rebuildCrumbs();
    void scrollToEndSoon();
    void openDropDown();
    QCoro::Task<> showDropDown();
    void applyTheme();

    common::ShellContext& m_context;
    std::shared_ptr<model::FFI> m_ffi;
    model::FileController& m_controller;
    utils::Observable<LocationStatus>& m_mode;
    utils::Observable<QString>& m_searchText;
    QWidget* m_bread = nullptr;
    QScrollArea* m_crumbArea = nullptr;
    QWidget* m_crumbs = nullptr;
    QHBoxLayout* m_crumbRow = nullptr;
    QToolButton* m_dropDown = nullptr;
    QWidget* m_text = nullptr;
    QLabel* m_fieldIcon = nullptr;
    QLineEdit* m_field = nullptr;
    utils::ScopedTimer m_scrollDelay;
    ScrollAnimation m_scroll;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    utils::Observable<model::FileDirectory>::Subscription m_directorySubscription;
    utils::Observable<LocationStatus>::Subscription m_modeSubscription;
};

}  // namespace quillmar::desktop
