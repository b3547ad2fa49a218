#pragma once

#include <vector>

// A peak limiter with a short look-ahead: the sequencer plays at a gain that brings quiet pieces to
// the level of ordinary desktop audio, and this keeps loud ones from ever passing the ceiling. The
// gain falls ahead of a peak over the look-ahead, so it never changes in one step, and comes back
// slowly, so a loud passage is turned down as a whole and does not pump.

namespace media {

class Limiter {
public:
    Limiter(int sampleRate, float ceiling);
    /// Limits a block in place. The output is the input delayed by the look-ahead.
    void process(float *left, float *right, int frames);
    /// Forgets the delayed sound and the gain (a new piece).
    void reset();
    int lookAheadFrames() const { return static_cast<int>(m_delayLeft.size()); }

private:
    float m_ceiling;
    float m_release; // the share of the way back to unity gain per frame
    std::vector<float> m_delayLeft, m_delayRight, m_needed;
    int m_pos = 0;
    float m_gain = 1;
    float m_target = 1;
    int m_hold = 0;
};

} // namespace media
