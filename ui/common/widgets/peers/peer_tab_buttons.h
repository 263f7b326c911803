#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/common/theme/theme_colors.h"
#include "ui/common/widgets/peers/peer_tab_icons.h"
#include "ui/utils/observable.h"

class QLineEdit;
class QMenu;
class QVariantAnimation;

namespace quillmar {
class UiInstance;
}

namespace quillmar::common {
struct ShellContext;
}

// The buttons of the peer tab page's bar.
namespace quillmar::peer_tab_page {

// An 18-pixel drawing with a rounded background (radius 6) while the pointer is over it, and
// also at any time while `pressedWhenFalse` is given and false.
class HoverButton : public QAbstractButton {
  public:
    HoverButton(common::ShellContext& context, Glyph glyph, const QString& tooltip, QWidget* parent,
                QMargins inset = QMargins(4, 4, 4, 4), const utils::Observable<bool>* pressedWhenFalse = nullptr);

    void setGlyph(Glyph glyph);
    // The drawing's colour: a colour of the window's theme (the text colour unless set), read at
    // each paint so that the button follows the brightness, or a fixed one.
    void setGlyphColor(quint32 theme::ThemeData::*role);
    void setGlyphColor(QColor color);
    Glyph glyph() const { return m_glyph; }
    // Where the last press went down, in global coordinates: the drop-downs open their menu there.
    QPoint pressPoint() const { return m_pressPoint; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The drawing's rotation in degrees, clockwise.
    virtual double glyphAngle() const { return 0.0; }

    common::ShellContext& m_context;

  private:
    Glyph m_glyph;
    QMargins m_inset;
    const utils::Observable<bool>* m_pressedWhenFalse;
    quint32 theme::ThemeData::*m_colorRole;
    std::optional<QColor> m_fixedColor;
    QPoint m_pressPoint;
    bool m_hovered = false;
};

// The refresh icon, turned upside down, that turns once per click and keeps turning while its
// spinning flag is on: each turn takes 200 ms, and a turn that ends while the flag is still on
// starts another, so the icon stops at the end of the turn in which the flag went off.
class RefreshButton : public HoverButton {
  public:
    RefreshButton(common::ShellContext& context, std::function<void()> action, QWidget* parent);

    void setSpinning(bool spinning);
    int turns() const { return m_turns; }
    bool spinning() const { return m_spinning; }

  protected:
    double glyphAngle() const override;

  private:
    void addTurn();

    QVariantAnimation* m_animation;
    int m_turns = 0;
    bool m_spinning = false;
};

// The search bar: a search button that opens a 140-pixel box with the field and a close button.
// The field edits the window's shared search text; closing the bar clears it for every view.
class PeerSearchBar : public QWidget {
  public:
    PeerSearchBar(UiInstance& instance, bool open, std::function<void(bool)> openChanged, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show(bool open);

    UiInstance& m_instance;
    std::function<void(bool)> m_openChanged;
    QWidget* m_closed = nullptr;
    QWidget* m_open = nullptr;
    QLineEdit* m_field = nullptr;
};

// A popup menu whose choices leave it open; it deletes itself when closed.
QMenu* newStayOpenMenu(QWidget* parent);

// The view chooser: grid, tile or list cards, stored as "peer-card-ui-type".
HoverButton* buildViewDropdown(UiInstance& instance, QWidget* parent);
// The sort chooser over the sort keys, stored as "peer-sorting".
HoverButton* buildSortDropdown(UiInstance& instance, QWidget* parent);

}  // namespace quillmar::peer_tab_page
