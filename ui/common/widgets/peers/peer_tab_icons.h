#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The drawings of the peer tab page's tabs and buttons, painted as vectors in one colour.
namespace quillmar::peer_tab_page {

enum class Glyph {
    clock,        // a filled clock: the recent sessions
    star,         // a five-pointed star: the favourites
    compass,      // a compass: the discovered peers
    addressBook,  // a book with a spine: the address book
    deviceGroup,  // three screens in a triangle: the accessible devices
    help,         // a question mark in a circle: any other tab
    search,       // a magnifying glass
    refresh,      // a circular arrow
    close,        // a cross
    grid,         // four squares
    tile,         // two stacked rows
    list,         // three lines
    sort,         // three lines shortening downwards
    tag,          // a rounded tag with its hole
    checkbox,     // the outline of a ticked box
    selectAll,    // a ticked box over the outline of another
    remove,       // a bin
};

// The tab's drawing by index.
Glyph tabGlyph(int tab);
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);

}  // namespace quillmar::peer_tab_page
