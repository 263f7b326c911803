#include "ui/common/directory_picker.h"

#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace quillmar::common {

namespace {

class DialogDirectoryPicker final : public DirectoryPicker {
  public:
    QCoro::Task<std::optional<QString>> pickDirectory(QWidget* parent, QString title,
                                                      QString initialDirectory) override {
        QWidget* window = parent ? parent->window() : nullptr;
        QPointer<QFileDialog> dialog = new QFileDialog(window, title, initialDirectory);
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
