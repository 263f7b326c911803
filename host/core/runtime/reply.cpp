/*
 * Posts by building a native tree, lending it to the process-wide atomic function for the call,
 * and freeing it here whether or not it was accepted.
 */
#include "host/core/runtime/reply.h"

namespace quillmar::core {
namespace {

std::atomic<QuillmarPostFn> g_post{nullptr};

}  // namespace

void registerPostFunction(QuillmarPostFn post) { g_post.store(post); }

bool postMessage(int64_t port, const Value& message) {
    QuillmarPostFn post = g_post.load();
    if (!post) return false;
    QuillmarValue* native = makeNativeValue(message);
    bool accepted = post(port, native);
    freeNativeValue(native);
    return accepted;
}

}  // namespace quillmar::core
