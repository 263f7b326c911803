// The path rules of both pane styles, and the carrying of a path from one side's base to the
// other's, which must never leave the destination base.

#include "ui/models/path_util.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillmar::model {
namespace {

// Feeds tables of literal paths to the static functions of PathUtil and compares the results as
// exact text, so separators count as much as names. Booleans passed with the call pick the Windows
// or the POSIX rules, which lets both styles be tested on one machine. The table loops announce a
// row by name before checking it and use non-fatal expectations, so a failing row doesn't hide
// those after it. The tests share no changing state and can run in any order.
constexpr bool kWindows = true;
constexpr bool kPosix = false;

// A separator that already ends the first part is kept as written, even in Windows style: C:/x/
// joined with a gives C:/x/a, with no backslash added. The flag decides what a backslash means:
// for POSIX, a\b is one name below /home, while for Windows, \y is rooted and replaces C:\x.
struct JoinRow {
    const char* name;
    bool isWindows;
    QString first, second, joined;
};

// clang-format off
const JoinRow kJoinRows[] = {
    {"posix plain",             kPosix,   "/home/me",  "a",       "/home/me/a"},
    {"posix trailing slash",    kPosix,   "/",         "etc",     "/etc"},
    {"posix absolute replaces", kPosix,   "/home/me",  "/etc/x",  "/etc/x"},
    {"posix empty first",       kPosix,   "",          "a",       "a"},
    {"posix empty second",      kPosix,   "/home",     "",        "/home"},
    {"posix backslash is a name", kPosix, "/home",     "a\\b",    "/home/a\\b"},
    {"windows plain",           kWindows, "C:\\Users", "a",       "C:\\Users\\a"},
    {"windows drive root",      kWindows, "C:\\",      "a",       "C:\\a"},
    {"windows slash ends",      kWindows, "C:/x/",     "a",       "C:/x/a"},
    {"windows drive replaces",  kWindows, "C:\\x",     "D:\\y",   "D:\\y"},
    {"windows rooted replaces", kWindows, "C:\\x",     "\\y",     "\\y"},
};
// clang-format on

TEST(PathUtil, JoinUsesTheStyleSeparatorAndAnAbsoluteSecondPartWins) {
    for (const JoinRow& row : kJoinRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PathUtil::join(row.first, row.second, row.isWindows), row.joined);
    }
}

// Both functions are checked on the same path because they can write a root differently. For the
// Windows path / the parts are a single \, yet dirname hands / back unchanged. C:/a\b splits into
// C:\, a and b, and its dirname is C:\a. An empty path has no parts but still has a dirname, the
// dot.
struct SplitRow {
    const char* name;
    bool isWindows;
    QString path;
    QStringList parts;
    QString dirname;
};

// clang-format off
const SplitRow kSplitRows[] = {
    {"posix absolute",     kPosix,   "/a/b/c",          {"/", "a", "b", "c"}, "/a/b"},
    {"posix doubled",      kPosix,   "//a//b/",         {"/", "a", "b"},      "/a"},
    {"posix one level",    kPosix,   "/a",              {"/", "a"},           "/"},
    {"posix root",         kPosix,   "/",               {"/"},                "/"},
    {"posix relative",     kPosix,   "a",               {"a"},                "."},
    {"posix empty",        kPosix,   "",                {},                   "."},
    {"windows drive path", kWindows, "C:\\a\\b",        {"C:\\", "a", "b"},   "C:\\a"},
    {"windows mixed",      kWindows, "C:/a\\b",         {"C:\\", "a", "b"},   "C:\\a"},
    {"windows drive root", kWindows, "C:\\",            {"C:\\"},             "C:\\"},
    {"windows one level",  kWindows, "D:\\x",           {"D:\\", "x"},        "D:\\"},
    {"windows drive list", kWindows, "/",               {"\\"},               "/"},
    {"windows share",      kWindows, "\\\\host\\s\\a",  {"\\\\host\\s", "a"}, "\\\\host\\s"},
    {"windows relative",   kWindows, "a",               {"a"},                "."},
};
// clang-format on

TEST(PathUtil, SplitGivesTheRootFirstAndDirnameKeepsARoot) {
    for (const SplitRow& row : kSplitRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PathUtil::split(row.path, row.isWindows), row.parts);
        EXPECT_EQ(PathUtil::dirname(row.path, row.isWindows), row.dirname);
    }
}

struct OtherSideRow {
    const char* name;
    QString sourceBase, path;
    bool sourceIsWindows;
    QString destinationBase;
    bool destinationIsWindows;
    // No value means that the path was refused. That differs from a path equal to the base, which
    // carries over as the destination base: /r under /r gives /l.
    std::optional<QString> carried;
};

// clang-format off
const OtherSideRow kOtherSideRows[] = {
    {"posix to posix",            "/r/home", "/r/home/d/e",      kPosix,   "/l/in",     kPosix,   QString("/l/in/d/e")},
    {"windows to posix",          "C:\\Users", "C:\\users\\d\\e", kWindows, "/l",        kPosix,   QString("/l/d/e")},
    {"posix to windows",          "/r",      "/r/d/e",           kPosix,   "D:\\in",    kWindows, QString("D:\\in\\d\\e")},
    {"the base itself",           "/r",      "/r",               kPosix,   "/l",        kPosix,   QString("/l")},
    {"dot components ignored",    "/r/./x",  "/r/x/./y",         kPosix,   "/l",        kPosix,   QString("/l/y")},
    {"climbs out with ..",        "/r",      "/r/d/../../etc",   kPosix,   "/l",        kPosix,   std::nullopt},
    {"outside the base",          "/r",      "/etc/x",           kPosix,   "/l",        kPosix,   std::nullopt},
    {"another drive",             "C:\\r",   "D:\\r\\x",         kWindows, "/l",        kPosix,   std::nullopt},
    {"relative under absolute",   "/r",      "r/x",              kPosix,   "/l",        kPosix,   std::nullopt},
    {"a name the target refuses", "/r",      "/r/a:b",           kPosix,   "D:\\in",    kWindows, std::nullopt},
    {"a backslash name to posix", "/r",      "/r/a\\b",          kPosix,   "/l",        kPosix,   QString("/l/a\\b")},
};
// clang-format on

TEST(PathUtil, AnOtherSidePathStaysUnderTheDestinationBase) {
    for (const OtherSideRow& row : kOtherSideRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PathUtil::getOtherSidePath(row.sourceBase, row.path, row.sourceIsWindows, row.destinationBase,
                                             row.destinationIsWindows),
                  row.carried);
    }
}

TEST(PathUtil, ValidNamesRefuseTheStyleForbiddenCharacters) {
    // Dots are ordinary characters here, so the name .. passes; keeping a path below its base
    // needs a check besides this one.
    for (const char* name : {"a", "a b", "a.b.c", "..", "a\\b"}) EXPECT_TRUE(PathUtil::validName(name, kPosix)) << name;
    EXPECT_FALSE(PathUtil::validName("", kPosix));
    EXPECT_FALSE(PathUtil::validName("a/b", kPosix));
    // The null character is appended separately because a C string literal would end at it.
    EXPECT_FALSE(PathUtil::validName(QString("a") + QChar(0) + "b", kPosix));
    EXPECT_TRUE(PathUtil::validName("a b.txt", kWindows));
    for (QChar c : QStringLiteral("<>:\"/\\|?*")) {
        EXPECT_FALSE(PathUtil::validName(QStringLiteral("a") + c, kWindows)) << QString(c).toStdString();
        // Of these nine characters POSIX refuses the slash alone, so the comparison expects false
        // for that one and true for the other eight.
        EXPECT_TRUE(PathUtil::validName(QStringLiteral("a") + c, kPosix) == (c != u'/')) << QString(c).toStdString();
    }
}

}  // namespace
}  // namespace quillmar::model
