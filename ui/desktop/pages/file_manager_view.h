#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "ui/models/file_listing.h"
#include "ui/utils/observable.h"

class QLabel;
class QToolButton;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

namespace quillmar::model {
class FFI;
class FileController;
}  // namespace quillmar::model

namespace quillmar::desktop {

class FileListView;
class FileLocationBar;
enum class LocationStatus;

// Which pane of a file-transfer page the pointer is over, in this order.
enum class MouseFocusScope { local, remote, none };

// One pane of a file-transfer page, bound to one of the session's two directory controllers: the
// side's badge, the navigation row with the location bar (breadcrumb, editable path or search
// field), the tools (Home, Create Folder, Delete, More, Send or Receive) and the list of the
// current directory. Everything it shows comes from the controller, the session's peer
// information and the core; every path it opens is one the controller's listing or the user gave.
class FileManagerView : public QWidget {
  public:
    FileManagerView(UiInstance& instance, std::shared_ptr<model::FFI> ffi, model::FileController& controller,
                    QWidget* parent = nullptr);
    ~FileManagerView() override;

    model::FileController& controller() const { return m_controller; }
    FileListView& list() const { return *m_list; }
    FileLocationBar& locationBar() const { return *m_locationBar; }
    utils::Observable<LocationStatus>& locationMode() { return m_mode; }
    utils::Observable<QString>& searchText() { return m_searchText; }

    // The page's mouse-focus value, shared by both panes: the list sets it to this pane's side
    // while the pointer is over it and back to none when the pointer leaves. Without one the
    // list keeps no such value.
    void setMouseFocus(utils::Observable<MouseFocusScope>* focus);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildBadge();
    QWidget* buildNavigation();
    QWidget* buildTools();
    QToolButton* toolButton(const QString& name, const QString& tooltip);
    void updateSearchButton();
    void updateSelectionTools();
    void onSearchButton();
    void openMoreMenu();
    void deleteSelection();
    void sendSelection();
    void readPlatform();
    void applyTheme();

    common::ShellContext& m_context;
    std::shared_ptr<model::FFI> m_ffi;
    model::FileController& m_controller;
    // Starts as the breadcrumb, the first mode.
    utils::Observable<LocationStatus> m_mode;
    utils::Observable<QString> m_searchText;
    FileLocationBar* m_locationBar = nullptr;
    FileListView* m_list = nullptr;
    QWidget* m_platformBox = nullptr;
    QWidget* m_platformProgress = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_moreButton = nullptr;
    QToolButton* m_transferButton = nullptr;
    std::optional<QPoint> m_morePressedAt;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    utils::Observable<QList<model::Entry>>::Subscription m_selectionSubscription;
    utils::Observable<QString>::Subscription m_searchSubscription;
};

}  // namespace quillmar::desktop
