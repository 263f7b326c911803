// Feeds the file transfer's listing decoder what a peer or the core may send, and does with the
// result what the directory reader and a pane do: the reader completes the read waiting under the
// listing's path (id 0) or job ID (id 1 or more), the pane fills in full paths under its path
// style and sorts by every key, and sending carries each path over to another base.
// Invariants: a read completes only with a listing that decoded, exactly under its key; sorting
// keeps every entry and puts directories and drives first for the grouped keys; a carried path
// always lies under the destination base.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "libs/vorn_common/src/log/log.h"
#include "tests/ui/support/manual_timers.h"
#include "ui/models/file_fetcher.h"
#include "ui/models/file_listing.h"
#include "ui/models/path_util.h"

namespace {

using namespace quillmar::model;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "file_listing_fuzz: %s\n", what);
    std::abort();
}

void checkSorted(const FileDirectory& listing, bool isWindows) {
    for (SortBy key : {SortBy::name, SortBy::modified, SortBy::size, SortBy::type}) {
        for (bool ascending : {true, false}) {
            FileDirectory sorted = listing;
            sorted.format(isWindows, key);
            sorted.changeSortStyle(key, ascending);
            if (sorted.entries.size() != listing.entries.size()) fail("sorting lost an entry");
            if (key == SortBy::modified) continue;
            bool filesBegun = false;
            for (const Entry& entry : sorted.entries) {
                if (entry.isFile())
                    filesBegun = true;
                else if (filesBegun)
                    fail("a directory sorted after a file");
            }
        }
    }
}

void checkCarried(const FileDirectory& listing, bool isWindows) {
    const QString base = isWindows ? QStringLiteral("D:\\in") : QStringLiteral("/in");
    for (const Entry& entry : listing.entries) {
        const QString path = PathUtil::join(listing.path, entry.name, isWindows);
        const auto carried = PathUtil::getOtherSidePath(listing.path, path, isWindows, base, isWindows);
        if (!carried) continue;
        const auto below = PathUtil::relativeParts(base, *carried, isWindows);
        if (!below || below->contains(QStringLiteral(".."))) fail("a carried path left its base");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        vorn_common::log::set_max_level(vorn_common::log::Level::Off);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = FileDirectory::fromJson(text);
    (void)FileDirectory::listFromJson(text);
    (void)FileDirectory::emptyDirsFromJson(text);

    quillmar::testing::ManualTimers timers;
    FileFetcher fetcher({}, timers);
    // The read the listing answers, when it names one; and one it never answers.
    std::optional<quillmar::async::Future<FileDirectory>> waiting;
    if (decoded && decoded->id < 1 && !decoded->path.isEmpty()) {
        waiting = fetcher.registerReadTask(decoded->path);
    } else if (decoded && decoded->id >= 1 && decoded->id <= INT32_MAX) {
        waiting = fetcher.registerReadRecursiveTask(static_cast<int>(decoded->id));
    }
    const auto unrelated = fetcher.registerReadTask(QStringLiteral("\x01unmatched"));
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    fetcher.tryCompleteTask({{"value", value}, {"is_local", "false"}});
    if (unrelated.isReady()) fail("an unrelated read completed");
    // A text that is not valid UTF-8 changes on its way into the event; only a faithful one must
    // complete its read.
    const bool faithful = value.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    if (waiting && faithful && (!waiting->isReady() || waiting->error()))
        fail("a decoded listing did not complete the read waiting for it");
    if (decoded) {
        for (bool isWindows : {false, true}) {
            checkSorted(*decoded, isWindows);
            checkCarried(*decoded, isWindows);
        }
    }
    return 0;
}
