#pragma once

#include <QString>

#include <optional>

namespace quillmar::model {
class CursorData;
class CursorModel;
}  // namespace quillmar::model

namespace quillmar::custom_cursor {

// The mouse cursor a view shows: a cursor registered under a name, or the deferring cursor (the
// view keeps none of its own and the one below decides).
struct MouseCursor {
    std::optional<QString> key;
    bool isDeferring() const { return !key.has_value(); }
};

// The platform cursor of a remote cursor image at a scale, registered with the process's cursor
// registry the first time the model shows that key.
MouseCursor buildCursorOfCache(model::CursorModel& model, model::CursorData* cache, double scale);

}  // namespace quillmar::custom_cursor
