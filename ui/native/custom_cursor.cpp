/*
 * Turns a cached remote cursor image into a view's mouse cursor, registering it with the process's
 * registry once per key.
 */
#include "ui/native/custom_cursor.h"

#include "libs/vorn_common/src/log/log.h"
#include "ui/models/cursor_model.h"
#include "ui/models/native_model/cursor_registry.h"
#include "ui/utils/number_text.h"

namespace quillmar::custom_cursor {

MouseCursor buildCursorOfCache(model::CursorModel& model, model::CursorData* cache, double scale) {
    if (cache == nullptr) return MouseCursor{};
    // Must come first: the scale and hot spot read below are the ones the cache holds after this
    // call.
    const QString key = cache->updateGetKey(scale);
    if (!model.cacheKeys.contains(key)) {
        VORN_DEBUG("ui::custom_cursor", "Register custom cursor with key {} ({},{})", key.toStdString(),
                   utils::decimalText(cache->scaledHotx), utils::decimalText(cache->scaledHoty));
        // The stored scale, which never makes the cursor narrower than 12 pixels.
        const int width = static_cast<int>(cache->width * cache->scale);
        const int height = static_cast<int>(cache->height * cache->scale);
        // The key is remembered only when registration succeeds, so a failed one is tried again at
        // the next call.
        if (native_model::CursorRegistry::process().registerCursor(key, cache->data, width, height, cache->scaledHotx,
                                                                   cache->scaledHoty))
            model.addKey(key);
    }
    return MouseCursor{key};
}

}  // namespace quillmar::custom_cursor
