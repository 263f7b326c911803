#pragma once

#include <QString>

#include <optional>

namespace quillmar::utils {

// The kind of a window. The index travels in JSON ("type" of a session) and the name is part of
// the window-frame option keys and of "move_tab_to_new_window".
enum class WindowType { Main = 0, RemoteDesktop = 1, FileTransfer = 2, ViewCamera = 3, PortForward = 4, Unknown = 5 };

QString windowTypeName(WindowType type);
// The kind of a JSON index; an index out of range is Unknown.
WindowType windowTypeFromIndex(int index);
// The kind of a member name ("RemoteDesktop"); none for a text that names no kind.
std::optional<WindowType> windowTypeFromName(const QString& name);
inline int windowTypeIndex(WindowType type) { return static_cast<int>(type); }

}  // namespace quillmar::utils
