#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quillmar::common {

// Asks the user for a directory (the install path, the recording directory). A window's views
// reach it through their ShellContext; the window's own is the platform's directory dialog, and
// tests give one that answers as they script it.
class DirectoryPicker {
  public:
    virtual ~DirectoryPicker() = default;

    // The directory the user chose, starting at `initialDirectory`; none when they cancelled. The
    // question is shown over `parent` and does not block the event loop while it is open.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QWidget* parent, QString title,
                                                              QString initialDirectory) = 0;
};

// The platform's directory dialog ("directoryPicker"), shown window-modal over `parent`'s window.
std::shared_ptr<DirectoryPicker> dialogDirectoryPicker();

}  // namespace quillmar::common
