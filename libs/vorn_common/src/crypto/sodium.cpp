/*
 * Runs sodium_init once, thread-safely through a static local, and aborts the process if it fails.
 */
#include "libs/vorn_common/src/crypto/sodium.h"

#include <cstdlib>

#include <sodium.h>

namespace vorn_common::crypto {

void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::abort();
    }
}

}  // namespace vorn_common::crypto
