#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/common/widgets/overlay.h"
#include "ui/models/session_shell.h"

// The questions of the file transfer on a session's dialog manager: overwrite, remove and a name
// (rename, new folder). Titles, texts and paths are shown as plain text, as given.
namespace quillmar::dialog {

// Cancel, Skip and OK over the existing file's path, with "Do this for all conflicts"; 400 wide.
QCoro::Task<model::SessionShell::FileAnswer> askOverwrite(widgets::OverlayDialogManager& dialogManager,
                                                          model::SessionShell::OverwriteQuestion question);
// Cancel and OK over the text and "This is irreversible!", with the box when asked; 400 wide.
QCoro::Task<model::SessionShell::FileAnswer> askRemove(widgets::OverlayDialogManager& dialogManager,
                                                       model::SessionShell::RemoveQuestion question);
// A text field with the question's label; OK and Enter submit it to the question's check, which
// closes the dialog or shows its error until the text is edited.
QCoro::Task<std::optional<QString>> askName(widgets::OverlayDialogManager& dialogManager,
                                            model::SessionShell::NameQuestion question);

}  // namespace quillmar::dialog
