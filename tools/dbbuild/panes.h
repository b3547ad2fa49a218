#pragma once

#include <QColor>
#include <QSize>

#include "content/database.h"

// The picture panes of the main window, as its layout places them: the map in Image1, the flag in
// Image2, the coat of arms in Image3. Read from the layout itself (built into the builder), so
// that a pane that changes there changes here too.

struct Pane {
    QSize size;
    QColor background; ///< what shows around and through the picture: the pane's parent's colour
};

/// The pane that shows a kind of picture (Map, Flag or Arms). Throws std::runtime_error when the
/// layout holds no such pane.
const Pane &paneFor(CountryFile kind);
