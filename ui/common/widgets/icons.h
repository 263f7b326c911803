#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

#include <optional>

// The few standard icons the shell draws, painted as vectors in one colour.
namespace quillmar::widgets {

enum class Icon {
    cancel,              // a filled circle with a cross
    checkCircle,         // a filled circle with a tick
    info,                // a filled circle with an "i"
    hourglassTop,        // an hourglass
    adminPanelSettings,  // a shield
    close,               // a cross
    done,                // a tick
    lock,                // a padlock
    visibility,          // an open eye
    visibilityOff,       // a struck-through eye
    account,             // a person
    deleteIcon,          // a bin
    wrench,              // settings
    addressBook,         // a book
    password,            // three asterisks over a line
    warning,             // a filled triangle with "!"
    edit,                // a pencil
    key,                 // a key
    importFrom,          // an arrow down into a tray
    exportTo,            // an arrow up out of a tray
    chat,                // a speech bubble
    arrowDropDown,       // a small downward triangle
    add,                 // a plus
    settings,            // a gear
    home,                // a house
    chatBubbleOutline,   // the outline of a speech bubble
    arrowBack,           // an arrow pointing left
    moreHoriz,           // three dots in a row
    expandMore,          // a chevron pointing down
    desktop,             // a filled screen on a stand
    desktopOutlined,     // the outline of a screen on a stand
    arrowForward,        // an arrow pointing right
    fileCopy,            // two filled sheets, one over the other
    fileCopyOutlined,    // the outlines of two sheets, one over the other
    transfer,            // two arrows, one pointing right over one pointing left
    arrowUpward,         // an arrow pointing up
    arrowDownward,       // an arrow pointing down
    chevronRight,        // a chevron pointing right
    search,              // a magnifying glass
    refresh,             // a circular arrow
    folder,              // a filled folder
    createNewFolder,     // a folder with a plus cut out of it
    file,                // a sheet with a folded corner
    hardDrive,           // a drive case with a light
    cloudOff,            // a cloud struck through
};

// The icon of a name that tab records and pages use ("home", "settings", ...); absent for a
// name the shell does not draw.
std::optional<Icon> iconNamed(const QString& name);

QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// A label showing one icon; the icon follows later colour changes.
class IconView : public QLabel {
  public:
    IconView(Icon icon, int size, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    Icon icon() const { return m_icon; }
    QColor color() const { return m_color; }

  private:
    void repaintIcon();
    Icon m_icon;
    int m_size;
    QColor m_color;
};

}  // namespace quillmar::widgets
