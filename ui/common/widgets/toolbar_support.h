#pragma once

// What the toolbar's entry builders share: the permission rule, the session's toggle entries and
// the running of their actions and of the reads a section waits for.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "libs/async/future.h"
#include "libs/vorn_common/src/log/log.h"
#include "ui/common/widgets/toolbar.h"
#include "ui/utils/spawn.h"

namespace quillmar::model {
class FfiModel;
}

namespace quillmar::toolbar::detail {

// A permission of the peer counts as granted unless the session's map holds false for it.
bool granted(const model::FfiModel& model, const char* permission);

// Starts a request of the session (`start`), and after it completes runs `next` with the session
// when it is still there. Nobody awaits it: a failure, of the start too, is logged with `what`.
using Start = std::function<async::Future<void>(model::FFI&)>;
void runThenTask(model::FFI& ffi, Start start, std::function<QCoro::Task<>(model::FFI&)> next, std::string what);
void runThen(model::FFI& ffi, Start start, std::function<void(model::FFI&)> next = {}, std::string what = "toolbar");

// The check entry of the session toggle option `key`: its value read from the core, its change
// toggling the option and then running `afterToggle`; disabled unless `enabled`.
TToggleMenu toggleOptionEntry(model::FFI& ffi, QString label, const QString& key, bool enabled,
                              std::function<void(model::FFI&)> afterToggle = {});

template <class Record>
QCoro::Task<> completeLater(Section<Record> section, QCoro::Task<std::vector<Record>> reads, std::string what) {
    std::vector<Record> more;
    try {
        more = co_await std::move(reads);
    } catch (const std::exception& e) {
        VORN_WARN("ui::toolbar", "{} failed: {}", what, e.what());
    }
    section->finish(std::move(more));
}

// A section holding `first` now and what `reads` yields once it completes.
template <class Record>
Section<Record> sectionOf(std::vector<Record> first, QCoro::Task<std::vector<Record>> reads, std::string what) {
    auto section = std::make_shared<MenuSection<Record>>();
    for (Record& record : first) section->append(std::move(record));
    utils::spawn(completeLater(section, std::move(reads), what), what);
    return section;
}

}  // namespace quillmar::toolbar::detail
