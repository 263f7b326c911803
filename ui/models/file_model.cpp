#include "ui/models/file_model.h"

#include "ui/models/unbuilt.h"

namespace quillmar::model {

void JobController::tryUpdateJobProgress(const QJsonObject&) { logUnbuilt("JobController::tryUpdateJobProgress"); }

QCoro::Task<bool> JobController::jobDone(QJsonObject) {
    logUnbuilt("JobController::jobDone");
    co_return false;
}

void JobController::jobError(const QJsonObject&) { logUnbuilt("JobController::jobError"); }
void JobController::loadLastJob(const QJsonObject&) { logUnbuilt("JobController::loadLastJob"); }
void JobController::updateFolderFiles(const QJsonObject&) { logUnbuilt("JobController::updateFolderFiles"); }

void FileModel::receiveFileDir(const QJsonObject&) { logUnbuilt("FileModel::receiveFileDir"); }
void FileModel::receiveEmptyDirs(const QJsonObject&) { logUnbuilt("FileModel::receiveEmptyDirs"); }
void FileModel::postOverrideFileConfirm(const QJsonObject&) { logUnbuilt("FileModel::postOverrideFileConfirm"); }
void FileModel::refreshAll() { logUnbuilt("FileModel::refreshAll"); }
void FileModel::onReady() { logUnbuilt("FileModel::onReady"); }

void CmFileModel::onFileTransferLog(const QJsonObject&) { logUnbuilt("CmFileModel::onFileTransferLog"); }

}  // namespace quillmar::model
