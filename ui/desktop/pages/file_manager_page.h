#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "libs/vorn_common/src/result.h"
#include "platform/wake_lock/wake_lock.h"
#include "ui/desktop/pages/file_manager_view.h"
#include "ui/models/file_listing.h"
#include "ui/utils/observable.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {
class OverlayHost;
}

namespace quillmar::desktop {

class DesktopTabController;
class TransferListView;

// The values a file-transfer tab is opened with, passed on to the session's start unchanged.
struct FileTransferLaunch {
    QString id;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<QString> connToken;
};

// The entries a drop of `paths` (from the operating system) sends: for each path in order a
// file entry (kind 4, modified 0) named after the path's last "/"-separated component, with the
// path as its full path and the file's length as its size (0 for a directory). A path whose
// length cannot be read fails the whole drop with its reason.
vorn_common::Result<QList<model::Entry>> droppedEntries(const QStringList& paths);

// A pane's target for files dragged from the operating system, always enabled: a drop hands
// the local paths it carries to `onDrop`; while a drag of files is over it, it is outlined.
class FileDropArea : public QWidget {
  public:
    FileDropArea(QWidget* child, std::function<void(const QStringList& paths)> onDrop, QWidget* parent = nullptr);

    bool dragOver() const { return m_dragOver; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void setDragOver(bool over);

    std::function<void(const QStringList&)> m_onDrop;
    bool m_dragOver = false;
};

// The values a file manager page is opened with.
struct FileManagerPageParams {
    FileTransferLaunch launch;
    DesktopTabController* tabController = nullptr;
    // What keeps the machine awake; none is the process's lock.
    ::platform::wake_lock::WakeLock* wakeLock = nullptr;
};

// The page of one file-transfer tab. It makes the session's object, starts the session in
// file-transfer mode, registered under "ft_" and the peer ID while it lives, shows "Connecting..."
// until the peer's information arrives (its Cancel closes the selected tab), keeps the machine
// awake, and lays out three columns sharing the width 3 : 3 : 2: the local pane, the remote pane
// (each a drop area) and the transfer list. Every dialog of the session shows over this page.
// When it goes it stores both panes' state for the peer, then ends the session in the core,
// dismisses its dialogs, lets the machine sleep and leaves the registry.
class FileManagerPage : public QWidget {
  public:
    FileManagerPage(UiInstance& instance, FileManagerPageParams params, QWidget* parent = nullptr);
    ~FileManagerPage() override;

    const QString& peerId() const { return m_params.launch.id; }
    model::FFI& ffi() const { return *m_ffi; }
    const utils::Observable<MouseFocusScope>& mouseFocus() const { return m_mouseFocus; }
    bool wakeLockEnabled() const { return m_wakeSwitch.enabled(); }

    // Files dropped from the operating system on a pane: ignored on the local pane; on the remote
    // pane each path becomes one transfer job from this computer into the remote pane's current
    // directory. A path whose length cannot be read starts no job of that drop.
    void handleDragDone(const QStringList& paths, bool isLocal);

  private:
    QWidget* buildColumns();
    void afterFirstFrame();
    void onApplicationActive();
    static QCoro::Task<> startSession(std::weak_ptr<model::FFI> weak, FileTransferLaunch launch);
    static QCoro::Task<> finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString tag,
                                       std::shared_ptr<::platform::wake_lock::Switch> wake);

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    FileManagerPageParams m_params;
    std::shared_ptr<model::FFI> m_ffi;
    ::platform::wake_lock::Switch m_wakeSwitch;
    utils::Observable<MouseFocusScope> m_mouseFocus{MouseFocusScope::none};
    QWidget* m_columns = nullptr;
    widgets::OverlayHost* m_overlay = nullptr;
};

}  // namespace quillmar::desktop
