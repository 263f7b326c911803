/*
 * Works on paths purely as text. rootOf measures the root and rewrites it in one spelling,
 * componentsAfterRoot cuts the rest into names, and split, dirname and relativeParts are built on
 * these two. getOtherSidePath carries a path to another base: relativeParts gives the names below
 * the source base, validName checks each under the destination's rules, and join appends it. No
 * state is kept; the style is passed to each call.
 */
#include "ui/models/path_util.h"

namespace quillmar::model::PathUtil {

namespace {

bool isSeparator(QChar c, bool isWindows) { return c == u'/' || (isWindows && c == u'\\'); }

QChar separatorOf(bool isWindows) { return isWindows ? u'\\' : u'/'; }

bool isDriveLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The root at the start of `path`: how many characters it takes and how it is written.
struct Root {
    // Counted in the path as written, while text is the normalised spelling, so the two can
    // differ: POSIX "///a" has length 3 and text "/".
    qsizetype length = 0;
    QString text;
};

Root rootOf(const QString& path, bool isWindows) {
    const qsizetype n = path.size();
    if (!isWindows) {
        qsizetype i = 0;
        while (i < n && path[i] == u'/') ++i;
        return i ? Root{i, QStringLiteral("/")} : Root{};
    }
    // "C:/x" gives length 3 and "C:\", whereas "C:x" gives length 2 and the bare "C:".
    if (n >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
        if (n >= 3 && isSeparator(path[2], true)) return Root{3, path.left(2) + u'\\'};
        return Root{2, path.left(2)};
    }
    // Must be tested before the single leading separator, which would match a share as well.
    // "//host/share/x" gives length 12 and the text "\\host\share".
    if (n >= 2 && isSeparator(path[0], true) && isSeparator(path[1], true)) {
        // A share: two separators, the host, a separator and the share's name.
        qsizetype i = 2;
        while (i < n && !isSeparator(path[i], true)) ++i;
        const QString host = path.mid(2, i - 2);
        if (i < n) ++i;
        const qsizetype shareStart = i;
        while (i < n && !isSeparator(path[i], true)) ++i;
        // With a host but no share name, as in "\\host", the text still ends in a separator:
        // "\\host\".
        return Root{i, QStringLiteral("\\\\") + host + u'\\' + path.mid(shareStart, i - shareStart)};
    }
    if (n >= 1 && isSeparator(path[0], true)) return Root{1, QStringLiteral("\\")};
    return Root{};
}

// "." and ".." are kept as ordinary names; callers decide what they mean.
QStringList componentsAfterRoot(const QString& path, qsizetype from, bool isWindows) {
    QStringList parts;
    QString current;
    for (qsizetype i = from; i < path.size(); ++i) {
        if (isSeparator(path[i], isWindows)) {
            if (!current.isEmpty()) parts.append(std::exchange(current, QString()));
        } else {
            current.append(path[i]);
        }
    }
    if (!current.isEmpty()) parts.append(current);
    return parts;
}

bool sameName(const QString& a, const QString& b, bool isWindows) {
    return a.compare(b, isWindows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

}  // namespace

QString join(const QString& first, const QString& second, bool isWindows) {
    if (second.isEmpty()) return first;
    // Under Windows rules a bare drive counts as a root too, so joining "C:x" onto a path also
    // replaces it.
    if (first.isEmpty() || rootOf(second, isWindows).length > 0) return second;
    if (isSeparator(first.back(), isWindows)) return first + second;
    return first + separatorOf(isWindows) + second;
}

QStringList split(const QString& path, bool isWindows) {
    const Root root = rootOf(path, isWindows);
    QStringList parts = componentsAfterRoot(path, root.length, isWindows);
    if (root.length > 0) parts.prepend(root.text);
    return parts;
}

QString dirname(const QString& path, bool isWindows) {
    const Root root = rootOf(path, isWindows);
    const QStringList parts = componentsAfterRoot(path, root.length, isWindows);
    // A bare root comes back as it was written, so "C:/" stays "C:/", while "C:/a" gives the
    // normalised "C:\".
    if (parts.isEmpty()) return root.length > 0 ? path.left(root.length) : QStringLiteral(".");
    if (parts.size() == 1) return root.length > 0 ? root.text : QStringLiteral(".");
    QString out = root.text;
    // Rebuilt from its parts, so doubled and trailing separators vanish: "/a//b/c/" gives "/a/b".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) out = join(out, parts[i], isWindows);
    return out;
}

// Whole names are compared, not text prefixes: for the base "/home/u", "/home/u/docs/./a" gives
// "docs" and "a", while "/home/user2" gives none. A path equal to the base gives an empty list,
// which is not the same as none.
std::optional<QStringList> relativeParts(const QString& base, const QString& path, bool isWindows) {
    const Root baseRoot = rootOf(base, isWindows);
    const Root pathRoot = rootOf(path, isWindows);
    if (!sameName(baseRoot.text, pathRoot.text, isWindows)) return std::nullopt;
    QStringList baseParts = componentsAfterRoot(base, baseRoot.length, isWindows);
    QStringList pathParts = componentsAfterRoot(path, pathRoot.length, isWindows);
    baseParts.removeAll(QStringLiteral("."));
    pathParts.removeAll(QStringLiteral("."));
    if (baseParts.size() > pathParts.size()) return std::nullopt;
    for (qsizetype i = 0; i < baseParts.size(); ++i)
        if (!sameName(baseParts[i], pathParts[i], isWindows)) return std::nullopt;
    QStringList below = pathParts.mid(baseParts.size());
    if (below.contains(QStringLiteral(".."))) return std::nullopt;
    return below;
}

std::optional<QString> getOtherSidePath(const QString& sourceBase, const QString& path, bool sourceIsWindows,
                                        const QString& destinationBase, bool destinationIsWindows) {
    const std::optional<QStringList> parts = relativeParts(sourceBase, path, sourceIsWindows);
    if (!parts) return std::nullopt;
    QString out = destinationBase;
    for (const QString& part : *parts) {
        // A POSIX name may hold characters that mean something on Windows: "a\b" would become two
        // components there, and join would take "C:" as a root and discard the destination base.
        if (!validName(part, destinationIsWindows)) return std::nullopt;
        out = join(out, part, destinationIsWindows);
    }
    return out;
}

// Looks at characters only, so "." and ".." pass; getOtherSidePath has them removed or refused by
// relativeParts beforehand.
bool validName(const QString& name, bool isWindows) {
    if (name.isEmpty()) return false;
    static const QString kWindowsForbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar c : name) {
        if (isWindows ? kWindowsForbidden.contains(c) : (c == u'/' || c == QChar(0))) return false;
    }
    return true;
}

}  // namespace quillmar::model::PathUtil
