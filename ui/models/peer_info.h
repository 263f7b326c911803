#pragma once

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

namespace quillmar::model {

// One display of the peer, in the peer's desktop coordinates.
struct Display {
    double x = 0;
    double y = 0;
    int width = 1080;
    int height = 720;
    bool cursorEmbedded = false;  // the peer draws the cursor into the image
    int originalWidth = -1;       // -1: not reported
    int originalHeight = -1;
    double scale = 1.0;

    // The original size and the scale take no part.
    bool operator==(const Display& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height &&
               cursorEmbedded == other.cursorEmbedded;
    }
    // The size equals the original size times the scale (at least 1), rounded half away from zero.
    bool isOriginalResolution() const;
};

struct Resolution {
    int width = 0;
    int height = 0;
    bool operator==(const Resolution&) const = default;
    // "Resolution(1920,1080)".
    QString toString() const;
};

struct Features {
    bool privacyMode = false;
};

// What the peer reported about itself, and which of its displays is in view.
class PeerInfo : public ChangeNotifier {
  public:
    QString version;
    QString username;
    QString hostname;
    QString platform;
    bool sasEnabled = false;
    bool isSupportMultiUiSession = false;
    int currentDisplay = 0;   // -1: all displays at once
    int primaryDisplay = -1;  // the first "current_display" of the connection
    utils::Observable<QList<Display>> displays;
    Features features;
    QList<Resolution> resolutions;
    QJsonObject platformAdditions;
    utils::Observable<int> displaysCount{0};
    utils::Observable<bool> isSet{false};

    // Replaces the display list and its count.
    void setDisplays(QList<Display> list);

    // The display at currentDisplay, else the first; none without displays.
    std::optional<Display> tryGetDisplay() const;
    // The display at `display` (default currentDisplay) when that is an index of the list.
    std::optional<Display> tryGetDisplayIfNotAllDisplay(std::optional<int> display = std::nullopt) const;
    QList<Display> getCurDisplays() const;
    std::optional<QRectF> getDisplayRect(int display) const;
    double scaleOfDisplay(int display) const;
    bool cursorEmbedded() const;
    bool isInstalled() const;
    bool isHeadless() const;
    bool isCountedIdd() const;
    bool isQuillmarIdd() const;
    int countedVirtualDisplayCount() const;
    QList<int> QuillmarVirtualDisplays() const;
};

// Whether the peer's portable service runs, and whether it can be asked for elevation.
class ElevationModel : public ChangeNotifier {
  public:
    bool running = false;
    bool canElevate = false;

    // canElevate for a Windows peer without secure attention sequence; running cleared.
    void onPeerInfo(const PeerInfo& pi) {
        canElevate = pi.platform == QLatin1String("Windows") && !pi.sasEnabled;
        running = false;
    }
};

}  // namespace quillmar::model
