#include "ui/common/directory_picker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace quillmar::common {

namespace {

// The dialog starts in a directory that exists: the nearest one of `path` and its parents. Given
// a path that does not exist, the dialog would offer its last part as the choice.
QString existingDirectory(const QString& path) {
    if (path.isEmpty()) {
        return QDir::homePath();
    }
    QFileInfo info(path);
    while (!info.isDir()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) {
            return QDir::homePath();
        }
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

class DialogDirectoryPicker final : public DirectoryPicker {
  public:
    QCoro::Task<std::optional<QString>> pickDirectory(QWidget* parent, QString title,
                                                      QString initialDirectory) override {
        QWidget* window = parent ? parent->window() : nullptr;
        QPointer<QFileDialog> dialog = new QFileDialog(window, title, existingDirectory(initialDirectory));
        dialog->setObjectName(QStringLiteral("directoryPicker"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog) {
            co_return std::nullopt;
        }
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty()) {
            co_return std::nullopt;
        }
        co_return chosen.first();
    }
};

}  // namespace

std::shared_ptr<DirectoryPicker> dialogDirectoryPicker() { return std::make_shared<DialogDirectoryPicker>(); }

}  // namespace quillmar::common
