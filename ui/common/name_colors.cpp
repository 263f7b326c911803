/*
 * Derives colours from the characters of a name alone, plus the colours already taken for tags, so
 * the same input gives the same colour in every run.
 */
#include "ui/common/name_colors.h"

#include <array>
#include <cstdint>
#include <utility>

namespace quillmar::common {

namespace {

// The order matters: unnamed tags draw from it by index.
constexpr std::array<std::pair<const char*, quint32>, 12> kTagPalette{{
    {"red", 0xFFF44336},
    {"green", 0xFF4CAF50},
    {"blue", 0xFF2196F3},
    {"orange", 0xFFFF9800},
    {"purple", 0xFF9C27B0},
    {"grey", 0xFF9E9E9E},
    {"cyan", 0xFF00BCD4},
    {"lime", 0xFFCDDC39},
    {"teal", 0xFF009688},
    {"pink", 0xFFF48FB1},
    {"indigo", 0xFF3F51B5},
    {"brown", 0xFF795548},
}};

constexpr quint32 kYellow = 0xFFFFEB3B;

}  // namespace

quint32 str2color(const QString& text, quint32 alpha) {
    std::uint64_t hash = 0;
    for (QChar c : text) {
        // Unsigned overflow wraps, which is harmless since only low bits are used. "a" is 97,
        // giving 0xFF000061 with the default alpha.
        hash = hash * 31 + c.unicode();
    }
    return (alpha << 24) | static_cast<quint32>(hash & 0xFF7FFF);
}

quint32 str2color2(const QString& name, const QList<quint32>& existing) {
    const QString lower = name.toLower();
    for (const auto& [paletteName, color] : kTagPalette) {
        if (lower == QLatin1String(paletteName)) {
            return color;
        }
    }
    if (lower == QLatin1String("yellow")) {
        return kYellow;
    }
    std::uint64_t sum = 0;
    for (QChar c : name) {
        sum += c.unicode();
    }
    // The sum uses the name as typed, so letter case can change the pick. "ab" sums to 195, and
    // 195 % 12 = 3 selects orange.
    const quint32 picked = kTagPalette[sum % kTagPalette.size()].second;
    if (!existing.contains(picked)) {
        return picked;
    }
    for (const auto& entry : kTagPalette) {
        if (!existing.contains(entry.second)) {
            return entry.second;
        }
    }
    // All twelve colours are taken, so the first pick is used again.
    return picked;
}

}  // namespace quillmar::common
