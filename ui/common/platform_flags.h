#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The platform the user interface was built for, fixed for the build, and the window constants of
// that platform. Code paths for other platforms are not part of this system.
namespace quillmar::common {

inline constexpr bool isDesktop = true;
inline constexpr bool isMacOS = true;
inline constexpr bool isWindows = false;
inline constexpr bool isLinux = false;
inline constexpr bool isAndroid = false;
inline constexpr bool isIOS = false;
inline constexpr bool isMobile = isAndroid || isIOS;
inline constexpr bool isWeb = false;
inline constexpr bool isWebDesktop = false;
inline constexpr bool isWebOnLinux = false;
inline constexpr bool isWebOnWindows = false;
// A Windows 10 window frame, which would need a border of its own.
inline constexpr bool isWin10 = false;

// The border drawn around a window.
inline constexpr double kWindowBorderWidth = 1.0;
// How far each new session window is cascaded from the one before.
inline constexpr double kNewWindowOffset = 30.0;
inline constexpr QMarginsF kDragToResizeAreaPadding{0, 0, 0, 0};
inline constexpr QSizeF imcomingOnlyHomeSize{280, 300};

// The fixed window size of an incoming-only build's home page: 282 × 338.
inline constexpr QSizeF getIncomingOnlyHomeSize() {
    return QSizeF(imcomingOnlyHomeSize.width() + 2, imcomingOnlyHomeSize.height() + 38);
}

// The point lies inside the rectangle, edges included.
inline bool isPointInRect(QPointF point, const QRectF& rect) {
    return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top() &&
           point.y() <= rect.bottom();
}

}  // namespace quillmar::common
