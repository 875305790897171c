// Colour schemes applied to widgets that are not QML dialogs (the tray menu).
#pragma once

#include <memory>

class QWidget;

namespace Vorlen::Shared::Gui2 {

class IPalette {
public:
    virtual ~IPalette() = default;
    // Dark grey scheme of the tray's context menu.
    virtual void setMenuPalette(QWidget *widget) = 0;
};

// The process-wide palette (a PaletteGrey), alive for the life of the process.
std::shared_ptr<IPalette> applicationPalette();

} // namespace Vorlen::Shared::Gui2
