// The grey colour scheme.
#pragma once

#include "IPalette.h"

namespace Vorlen::Shared::Gui2 {

class PaletteGrey : public IPalette {
public:
    void setMenuPalette(QWidget *widget) override;
};

} // namespace Vorlen::Shared::Gui2
