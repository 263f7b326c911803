#pragma once

#include <QByteArray>

#include "libs/vorn_common/src/result.h"

namespace quillmar::utils {

// Inflates one gzip member (RFC 1952) whole. A body that is not gzip, is cut short, carries a bad
// checksum or has bytes after its member is an error whose text says why; nothing is half-inflated.
vorn_common::Result<QByteArray> gunzip(const QByteArray& compressed);

}  // namespace quillmar::utils
