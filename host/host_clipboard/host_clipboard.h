#pragma once

namespace quillmar::host {

// Gives the loaded core the clipboard for pictures (a screenshot copied there): the core hands a
// PNG from any thread, and the picture goes on the clipboard on the GUI thread. Withdrawn with
// false before the application goes.
void offerHostClipboard(bool offer);

}  // namespace quillmar::host
