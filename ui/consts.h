#pragma once

#include <QString>

namespace quillmar::consts {

// The text with every blank (U+0020) replaced by a no-break space (U+00A0), so that it stays on
// one line (file names in lists).
QString nonBreaking(const QString& text);

}  // namespace quillmar::consts
