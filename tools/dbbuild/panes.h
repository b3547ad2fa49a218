#pragma once

#include <QColor>
#include <QSize>

#include <cstdio>

#include "content/database.h"

// The picture panes of the main window, as its layout places them: the map in Image1, the flag in
// Image2, the coat of arms in Image3. Read from the layout itself (built into the builder) with
// the windows' own layout reader, so that a pane that changes there changes here too.

struct Pane {
    /// The largest picture the pane shows whole and clear of any caption: a pane that stands in a
    /// group box whose caption reaches into it loses those rows at its top and, since it centres
    /// its picture, as many at its bottom.
    QSize size;
    QColor background; ///< what shows around and through the picture: the pane's parent's colour
};

/// The pane that shows a kind of picture (Map, Flag or Arms). Throws std::runtime_error when the
/// layout holds no such pane or cannot be read.
const Pane &paneFor(CountryFile kind);

/// Writes the picture panes to `out`, one a line: the pane's name in the layout, then the width
/// and height of the largest picture it shows (Pane::size), e.g. "Image1 640 378".
void printPanes(std::FILE *out);
