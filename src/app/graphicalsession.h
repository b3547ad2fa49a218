#pragma once

/// Makes a start without any display end with one line on standard error saying that the program
/// needs a graphical session, and exit code 1, in place of the toolkit's abort. To be called
/// before the application object is made.
void requireGraphicalSession();
