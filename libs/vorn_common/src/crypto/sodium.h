#pragma once

namespace vorn_common::crypto {

// Initialises libsodium once per process; every use of it calls this first. A process without
// a source of randomness cannot seal anything safely and is stopped.
void ensure_sodium();

}  // namespace vorn_common::crypto
