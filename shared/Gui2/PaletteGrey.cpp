/*
 * Supplies the grey colour scheme. setMenuPalette copies the application palette, overwrites the
 * group and role brushes listed in a table with solid colours, and hands the result to one widget.
 * applicationPalette() returns the same PaletteGrey instance to every caller.
 */
#include "PaletteGrey.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace Vorlen::Shared::Gui2 {

void PaletteGrey::setMenuPalette(QWidget *widget)
{
    // A null widget is ignored and no palette is built.
    if (!widget)
        return;
    struct Entry {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor colour;
    };
    // Static table, built once; each row sets one brush in one colour group, so adding a row
    // changes only that role in that group.
    static const Entry entries[] = {
        {QPalette::Active, QPalette::Window, QColor(30, 30, 30)},
        {QPalette::Active, QPalette::WindowText, QColor(230, 230, 230)},
        {QPalette::Active, QPalette::Highlight, QColor(200, 200, 200)},
        {QPalette::Active, QPalette::HighlightedText, QColor(30, 30, 30)},
        {QPalette::Active, QPalette::Shadow, QColor(255, 0, 0)},
        {QPalette::Active, QPalette::Button, QColor(0, 255, 0)},
        {QPalette::Inactive, QPalette::Window, QColor(30, 30, 30)},
        {QPalette::Inactive, QPalette::WindowText, QColor(230, 230, 230)},
        {QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200)},
        {QPalette::Inactive, QPalette::HighlightedText, QColor(30, 30, 30)},
        {QPalette::Inactive, QPalette::Shadow, QColor(0, 255, 0)},
        {QPalette::Inactive, QPalette::Button, QColor(0, 0, 255)},
        {QPalette::Disabled, QPalette::Light, QColor(30, 30, 30)},
        {QPalette::Disabled, QPalette::WindowText, QColor(160, 160, 160)},
        {QPalette::Disabled, QPalette::Window, QColor(30, 30, 30)},
    };
    // Starting from the application palette keeps every role the table does not list as the
    // application has it.
    QPalette palette = QApplication::palette();
    for (const Entry &e : entries)
        palette.setBrush(e.group, e.role, QBrush(e.colour, Qt::SolidPattern));
    widget->setPalette(palette);
}

std::shared_ptr<IPalette> applicationPalette()
{
    // A function-local static is initialised once, even with concurrent first calls, and then
    // shared by every caller.
    static const std::shared_ptr<IPalette> palette = std::make_shared<PaletteGrey>();
    return palette;
}

} // namespace Vorlen::Shared::Gui2
