#pragma once

#include <QJsonObject>

#include <memory>

#include <qcoro/qcorotask.h>

namespace quillmar::model {

class FFI;

// The file-transfer jobs of a session.
class JobController {
  public:
    void tryUpdateJobProgress(const QJsonObject& evt);
    // True unless the job is a directory deletion that has not finished yet.
    QCoro::Task<bool> jobDone(QJsonObject evt);
    void jobError(const QJsonObject& evt);
    void loadLastJob(const QJsonObject& evt);
    void updateFolderFiles(const QJsonObject& evt);
};

// The local and remote file lists of a file-transfer session.
class FileModel {
  public:
    explicit FileModel(std::weak_ptr<FFI> parent) : m_parent(std::move(parent)) {}

    void receiveFileDir(const QJsonObject& evt);
    void receiveEmptyDirs(const QJsonObject& evt);
    void postOverrideFileConfirm(const QJsonObject& evt);
    void refreshAll();
    void onReady();

    JobController jobController;

  private:
    std::weak_ptr<FFI> m_parent;
};

// The file-transfer log of the connection manager.
class CmFileModel {
  public:
    void onFileTransferLog(const QJsonObject& evt);
};

}  // namespace quillmar::model
