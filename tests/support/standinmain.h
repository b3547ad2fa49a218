#pragma once

#include "frame/tform.h"

/// Stands for the program's main window in the tests of the secondary windows, which disable and
/// enable it: a small window with the two buttons that open them (layout TSTANDINMAIN).
class TStandInMain : public TForm {
    Q_OBJECT
};
