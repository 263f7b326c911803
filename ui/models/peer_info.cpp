/*
 * Answers questions about the peer from the data stored in PeerInfo. Display lookups follow two
 * rules: tryGetDisplay falls back to the first display, while tryGetDisplayIfNotAllDisplay refuses
 * an index outside the list, including the -1 that stands for all displays. The platform questions
 * read platformAdditions and take a default when a member is missing or of another type.
 */
#include "ui/models/peer_info.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace quillmar::model {

bool Display::isOriginalResolution() const {
    // An original size of 1280x720 at scale 1.5 matches a current size of 1920x1080. An unreported
    // size stays negative here and so matches no real one.
    const double s = scale > 1 ? scale : 1;
    return width == static_cast<int>(std::round(originalWidth * s)) &&
           height == static_cast<int>(std::round(originalHeight * s));
}

QString Resolution::toString() const { return QStringLiteral("Resolution(%1,%2)").arg(width).arg(height); }

void PeerInfo::setDisplays(QList<Display> list) {
    // Counted before the move empties the list. The count is set last, so whoever reacts to it
    // already finds the new displays.
    const int count = static_cast<int>(list.size());
    displays.set(std::move(list));
    displaysCount.set(count);
}

std::optional<Display> PeerInfo::tryGetDisplay() const {
    const QList<Display>& list = displays.value();
    if (list.isEmpty()) return std::nullopt;
    if (currentDisplay >= 0 && currentDisplay < list.size()) return list[currentDisplay];
    // Reached for -1 as well as for an index past the end.
    return list.first();
}

std::optional<Display> PeerInfo::tryGetDisplayIfNotAllDisplay(std::optional<int> display) const {
    const QList<Display>& list = displays.value();
    const int index = display.value_or(currentDisplay);
    if (list.isEmpty() || index < 0 || index >= list.size()) return std::nullopt;
    return list[index];
}

// Unlike tryGetDisplay, an index outside the list gives no display here rather than the first.
QList<Display> PeerInfo::getCurDisplays() const {
    const QList<Display>& list = displays.value();
    if (currentDisplay == -1) return list;
    if (currentDisplay >= 0 && currentDisplay < list.size()) return {list[currentDisplay]};
    return {};
}

std::optional<QRectF> PeerInfo::getDisplayRect(int display) const {
    const std::optional<Display> d = tryGetDisplayIfNotAllDisplay(display);
    if (!d) return std::nullopt;
    return QRectF(d->x, d->y, d->width, d->height);
}

double PeerInfo::scaleOfDisplay(int display) const {
    const QList<Display>& list = displays.value();
    if (display < 0 || display >= list.size()) return 1.0;
    // Scales below 1 are raised to 1, as in isOriginalResolution.
    return std::max(list[display].scale, 1.0);
}

bool PeerInfo::cursorEmbedded() const {
    const std::optional<Display> d = tryGetDisplay();
    return d && d->cursorEmbedded;
}

bool PeerInfo::isInstalled() const {
    // Peers on other platforms count as installed; a Windows peer that does not report the member
    // counts as not installed.
    if (platform != QLatin1String("Windows")) return true;
    return platformAdditions.value(QStringLiteral("is_installed")).toBool(false);
}

bool PeerInfo::isHeadless() const { return platformAdditions.value(QStringLiteral("headless")).toBool(false); }

bool PeerInfo::isCountedIdd() const {
    // A missing member reads as an undefined value, which equals no string.
    return platformAdditions.value(QStringLiteral("idd_impl")) == QJsonValue(QStringLiteral("counted_idd"));
}

bool PeerInfo::isQuillmarIdd() const {
    return platformAdditions.value(QStringLiteral("idd_impl")) == QJsonValue(QStringLiteral("quillmar_idd"));
}

int PeerInfo::countedVirtualDisplayCount() const {
    return platformAdditions.value(QStringLiteral("counted_virtual_displays")).toInt(0);
}

// A member that is not an array gives an empty list, but an element that is not a number stays in
// the list as 0.
QList<int> PeerInfo::QuillmarVirtualDisplays() const {
    QList<int> out;
    for (const QJsonValue& value : platformAdditions.value(QStringLiteral("quillmar_virtual_displays")).toArray())
        out.append(value.toInt());
    return out;
}

}  // namespace quillmar::model
