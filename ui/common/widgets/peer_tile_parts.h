#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/models/peer_model.h"

namespace quillmar::common {
struct ShellContext;
}

// The parts a one-row view of a peer is drawn from: its texts, its online dot and its tag dots.
namespace quillmar::widgets {

// The alias, or the id in groups of three digits when there is no alias.
QString peerTileName(const model::Peer& peer);
// The user name and the host name, joined by "@" only when both are there.
QString peerUserLine(const model::Peer& peer);
// "<translated Tags>: a, b" for a peer with tags; empty without.
QString peerTagsTooltip(const QString& translatedTags, const QStringList& tags);

inline constexpr quint32 kOnlineColor = 0xFF4CAF50;
inline constexpr quint32 kOfflineColor = 0xFFF5853B;
// Tags beyond these get no dot.
inline constexpr int kMaxTagDots = 25;

// One line of text that never reads markup, cut with an ellipsis at the right when it does not fit.
// Its size in pixels holds whatever font size the window's style sheet gives other widgets.
class ElidedText : public QWidget {
  public:
    ElidedText(QString text, int pixelSize, QColor color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QColor m_color;
};

// A filled circle of radius 3, green when online and orange otherwise, then `spaceRight` of room.
// Its tooltip, "Online" or "Offline", shows after the pointer rested on it for a second.
class OnlineDot : public QWidget {
  public:
    static constexpr int kTooltipDelayMs = 1000;

    OnlineDot(common::ShellContext& context, bool online, int spaceRight, QWidget* parent = nullptr);
    bool online() const { return m_online; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_online;
};

// The tag dots of a peer, anchored at the widget's top-right corner and overlapping like a row
// of coins: the first tag is the leftmost, whole dot, and each dot to its right is cut where its
// left neighbour covers it.
class TagDots : public QWidget {
  public:
    // The colours in tag order.
    TagDots(QList<QColor> colors, double radius, QWidget* parent = nullptr);
    const QList<QColor>& colors() const { return m_colors; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<QColor> m_colors;
    double m_radius;
};

}  // namespace quillmar::widgets
