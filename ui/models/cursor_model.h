#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/models/change_notifier.h"
#include "ui/models/ffi.h"
#include "ui/models/remote_window_coords.h"

namespace quillmar::model {

// One cursor image ready for the platform's cursor service.
class CursorData {
  public:
    QString peerId;
    QString id;
    QImage image;  // RGBA, width x height
    double scale = 1.0;
    QByteArray data;  // the PNG of `image` at `scale`
    double hotx = 0;
    double hoty = 0;
    double scaledHotx = 0;
    double scaledHoty = 0;
    int width = 0;
    int height = 0;

    // Takes the scale the view wants (never narrower than 12 pixels), re-encodes `data` when the
    // scale changed, and answers the key: peer ID, cursor ID, scaled width and scaled height.
    QString updateGetKey(double scale);

  private:
    void checkUpdateScale(double scale);
};

// round(v x 10^7), the integer by which cursor scales and sizes are compared and keyed.
int64_t doubleToInt(double value);

// The peer's cursor: its cached images, its position, the display origin, and whether the
// peer's own user moves the mouse right now.
class CursorModel : public ChangeNotifier {
  public:
    struct CachedImage {
        QImage image;
        double hotx = 0;
        double hoty = 0;
    };

    explicit CursorModel(std::weak_ptr<FFI> parent);
    ~CursorModel();

    std::optional<QImage> image;
    std::map<QString, CachedImage> cachedImages;
    std::shared_ptr<CursorData> cache;
    std::map<QString, std::shared_ptr<CursorData>> cacheMap;
    QSet<QString> cacheKeys;
    double x = -10000;
    double y = -10000;
    QString id = QStringLiteral("-1");
    double hotx = 0;
    double hoty = 0;
    double displayOriginX = 0;
    double displayOriginY = 0;
    std::optional<int64_t> firstUpdateMouseTime;
    std::optional<QRectF> windowRect;
    QList<RemoteWindowCoords> remoteWindowCoords;
    bool gotMouseControl = true;
    int64_t lastPeerMouse;
    QString peerId;
    std::optional<QRectF> blockedRect;
    bool blockedRectShown = false;
    bool lastIsBlocked = false;

    QCoro::Task<> updateCursorData(QJsonObject evt);
    void updateCursorId();
    QCoro::Task<> updateCursorPosition(QJsonObject evt, QString peerId);
    bool isConnIn2Secs();
    bool isPeerControlProtected() const;

    QPointF offset() const { return QPointF(x, y); }
    double scale() const;
    double devicePixelRatio() const;
    void updateDisplayOrigin(double x, double y, bool updateCursorPos = true);
    void moveLocal();
    QRectF getVisibleRect() const;
    std::optional<QPointF> getRemotePosInRect(QPointF local) const;
    bool isInRemoteRect(QPointF local) const { return getRemotePosInRect(local).has_value(); }
    bool shouldBlock(double x, double y) const;
    QCoro::Task<bool> move(double x, double y);
    QCoro::Task<> updatePan(QPointF delta, QPointF localPosition);
    void trySetRemoteWindowCoords();
    void clearRemoteWindowCoords();

    void addKey(const QString& key) { cacheKeys.insert(key); }
    void disposeImages() { cachedImages.clear(); }
    void clear();

  private:
    bool updateCache(const QByteArray& rgba, const QImage& decoded, const QString& id, double hotx, double hoty,
                     int width, int height);
    bool updateCurData();
    void clearCache();
    QPointF getNewPos(double x, double y, double adjustY) const;
    static QCoro::Task<> fillRemoteWindowCoords(std::weak_ptr<FFI> parent, CursorModel* model);

    std::weak_ptr<FFI> m_parent;
};

}  // namespace quillmar::model
