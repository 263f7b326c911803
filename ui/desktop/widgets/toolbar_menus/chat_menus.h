#pragma once

// The remote toolbar's chat submenu, its voice-call item and its record button, shown for
// remote-desktop and camera sessions alike.

#include <memory>

class QWidget;

namespace quillmar::model {
class FFI;
}

namespace quillmar::remote_toolbar {

// Offset below the Chat button's top-left corner at which the floating chat window first opens.
inline constexpr int kChatWindowDrop = 12;

// The "Chat" submenu: "Text chat" opens the floating chat window on this peer's conversation, or
// closes it when it is open; "Voice call" asks the peer for a call, each time it is chosen.
QWidget* makeChatMenu(const std::shared_ptr<model::FFI>& ffi);
// The voice call as the session's chat model holds it: nothing while none is asked for or one
// comes in; while the peer has not answered, a "Waiting" button that cancels the request; while
// it runs, a submenu with this side's voice-call input devices and "End call".
QWidget* makeVoiceCallMenu(const std::shared_ptr<model::FFI>& ffi);
// The button that starts and stops recording the session's screen; hidden without the
// "recording" permission unless a recording runs, so that it can still be stopped.
QWidget* makeRecordMenu(const std::shared_ptr<model::FFI>& ffi);

}  // namespace quillmar::remote_toolbar
