#pragma once

namespace quillmar::model {

// The log line of a member whose subsystem is not built yet: its name, at warn level. Such a
// member does nothing else and reports no result it did not produce.
void logUnbuilt(const char* member);

}  // namespace quillmar::model
