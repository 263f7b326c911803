#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar::model {

// The path rules of one pane's file system, chosen by `isWindows`: POSIX paths ("/" separates,
// "/" is the root) or Windows paths ("\" and "/" both separate, "\" is written; a root is a drive
// "C:\", a bare drive "C:", a share "\\host\share" or a leading separator). Windows names compare
// without regard to case. Nothing here touches a file system.
namespace PathUtil {

// `second` appended to `first` with the style's separator; an absolute `second` (one with a
// root) replaces `first`, an empty part leaves the other.
QString join(const QString& first, const QString& second, bool isWindows);
// The components of `path`, its root first when it has one ("/", "C:\"); empty components
// (doubled or trailing separators) are dropped.
QStringList split(const QString& path, bool isWindows);
// `path` without its last component; a root stays itself, and a path of one relative component
// (or an empty path) gives ".".
QString dirname(const QString& path, bool isWindows);
// The components of `path` below `base`, both under the source rules ("." components ignored);
// none when `path` does not lie under `base` or when a component below it is "..", so that what
// follows never climbs out of a base it is joined to.
std::optional<QStringList> relativeParts(const QString& base, const QString& path, bool isWindows);
// `path` under the source base carried over to the destination base: its components below the
// source base joined in turn onto `destinationBase` under the destination rules (the base itself
// when nothing is left). None when the path does not lie under the source base, climbs with "..",
// or has a component that is not a valid name under the destination rules: such a path would
// choose a place outside the destination.
std::optional<QString> getOtherSidePath(const QString& sourceBase, const QString& path, bool sourceIsWindows,
                                        const QString& destinationBase, bool destinationIsWindows);
// True when `name` has at least one character and none the style forbids: for Windows
// < > : " / \ | ? *, for POSIX "/" and NUL.
bool validName(const QString& name, bool isWindows);

}  // namespace PathUtil

}  // namespace quillmar::model
