#pragma once

/// Puts a guard in front of the toolkit's screen-reader bridge on the accessibility bus, once the
/// bridge is there: a question of a range's extents is narrowed to the characters that can have
/// rectangles (the text's, and of those the ones on view) before the bridge, which asks every
/// place of the range one by one, gets it. So a range from the lowest offset to the highest is
/// answered at once instead of keeping the program busy for minutes. Every other question goes
/// to the bridge as it came. Safe to call more than once; does nothing without the bridge.
void guardAccessibilityBus();
