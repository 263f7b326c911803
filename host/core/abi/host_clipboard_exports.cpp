// The registration of the host program's picture clipboard.

#include <atomic>

#include "host/core/abi/host_clipboard.h"
#include "host/core/runtime/exported_symbols.h"
#include "host/core/runtime/host_clipboard_source.h"

namespace {

// Null until the host registers; atomic because registration and copying can happen on different
// threads.
std::atomic<QuillmarHostCopyImageFn> g_copyImage{nullptr};

}  // namespace

extern "C" QUILLMAR_CORE_EXPORT void quillmar_core_set_host_clipboard(QuillmarHostCopyImageFn copy) {
    g_copyImage = copy;
}

namespace quillmar::core {

bool copyImageToHost(const std::vector<uint8_t>& png) {
    // Loaded once, so the pointer tested is the pointer called, even if another registration comes
    // in between. False means no host function.
    QuillmarHostCopyImageFn copy = g_copyImage.load();
    if (!copy) return false;
    copy(png.data(), png.size());
    return true;
}

}  // namespace quillmar::core
