#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "ui/models/cursor_model.h"

namespace quillmar::model {

// A built-in cursor, made from a PNG the program carries as Base64 text.
class PredefinedCursor {
  public:
    using HotSpotGetter = std::function<double(int size)>;

    PredefinedCursor(QString png, QString id, HotSpotGetter hotxGetter = {}, HotSpotGetter hotyGetter = {});

    // Decodes the PNG (a palette image becomes RGBA) and builds `image` and `cache`; stays
    // unbuilt when the PNG does not decode.
    void init();

    std::optional<QImage> image;
    QImage pixelImage;
    std::shared_ptr<CursorData> cache;
    const QString png;
    const QString id;
    HotSpotGetter hotxGetter;
    HotSpotGetter hotyGetter;
};

// The cursor over the remote image while the peer has sent none: a translucent blue disc, hot
// spot in its centre. Built when first used; it lives for the whole process.
PredefinedCursor& preDefaultCursor();
// The cursor while input is not allowed: a red forbidding ring beside an arrow, hot spot (0, 0).
PredefinedCursor& preForbiddenCursor();

}  // namespace quillmar::model
