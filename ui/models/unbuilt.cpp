/*
 * Writes one warning line to the log, with the caller's member name in it.
 */
#include "ui/models/unbuilt.h"

#include "libs/vorn_common/src/log/log.h"

namespace quillmar::model {

void logUnbuilt(const char* member) { VORN_WARN("ui::models", "{}: not built yet", member); }

}  // namespace quillmar::model
