// A second process for the tests: prints `count` transfer job numbers taken by a core of its own
// over the settings of `app` in $HOME, one per line, as fast as it can.
//
//   job_id_helper APP COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/ops/quillmar_core.h"
#include "libs/vorn_common/src/config/store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    vorn_common::config::Store::global().app_name().set(argv[1]);
    quillmar::core::QuillmarCore core;
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        auto id = core.mainGetCommonSync("transfer-job-id");
        if (!id.ok() || id.value().empty()) return 1;
        std::printf("%s\n", id.value().c_str());
    }
    return 0;
}
