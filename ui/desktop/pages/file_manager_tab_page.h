#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "host/api/host_services.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {

class DesktopTab;
class DesktopTabController;
class FileManagerPage;
struct FileTransferLaunch;

// The values of a file-transfer tab in `map`: "id" (a text) must be there, else none; the
// optional keys of the wrong type count as absent.
std::optional<FileTransferLaunch> fileTransferLaunch(const QJsonObject& map);

// The root page of a file-transfer window: one tab per peer, each a FileManagerPage with its own
// session. It opens the first tab from the window's start object and more from
// "new_file_transfer" (a peer that has a tab already only gets it selected), answers the calls of
// other windows, titles the window after the selected tab's peer, and closes the window once its
// last tab went. Its close button asks before it ends several sessions at once.
class FileManagerTabPage : public QWidget {
  public:
    FileManagerTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent = nullptr);
    ~FileManagerTabPage() override;

    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }
    // The page of the tab with `key`; null without one.
    FileManagerPage* page(const QString& key) const;

    // The calls other windows make to this one; a call that cannot be carried out throws. None
    // answers a value.
    QCoro::Task<QJsonValue> handleMethod(host_api::WindowId fromWindowId, QString method, QJsonValue argument);

  private:
    struct MethodRow;
    static const std::vector<MethodRow>& methodTable();

    void newFileTransfer(const QJsonValue& argument);
    void addTab(const FileTransferLaunch& launch);
    // The index of the tab with `key`, or -1.
    int tabIndex(const QString& key) const;
    void onSelected(const QString& key);
    void onRemoved();

    UiInstance& m_instance;
    std::weak_ptr<void> m_instanceToken;
    QJsonObject m_launch;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
};

}  // namespace quillmar::desktop
