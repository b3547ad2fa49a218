#include "media/limiter.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {
constexpr double LookAheadSeconds = 0.005;
constexpr double ReleaseSeconds = 1.0;
} // namespace

Limiter::Limiter(int sampleRate, float ceiling)
    : m_ceiling(ceiling), m_release(static_cast<float>(1 - std::exp(-1.0 / (ReleaseSeconds * sampleRate)))),
      m_delayLeft(std::max(1, static_cast<int>(LookAheadSeconds * sampleRate))),
      m_delayRight(m_delayLeft.size()), m_needed(m_delayLeft.size(), 1.0f)
{
}

void Limiter::reset()
{
    std::fill(m_delayLeft.begin(), m_delayLeft.end(), 0.0f);
    std::fill(m_delayRight.begin(), m_delayRight.end(), 0.0f);
    std::fill(m_needed.begin(), m_needed.end(), 1.0f);
    m_gain = 1;
    m_target = 1;
    m_hold = 0;
}

void Limiter::process(float *left, float *right, int frames)
{
    const int n = static_cast<int>(m_delayLeft.size());
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float needed = peak > m_ceiling ? m_ceiling / peak : 1.0f;
        m_needed[m_pos] = needed;
        // The lowest gain any sample in the look-ahead needs, which the gain ramps down to in time.
        // It is held for the look-ahead after it came in; then the window is scanned again, every
        // eighth of it: a target held a little long only turns down a little more.
        if (needed <= m_target) {
            m_target = needed;
            m_hold = n;
        } else if (--m_hold <= 0) {
            m_target = *std::min_element(m_needed.begin(), m_needed.end());
            m_hold = std::max(1, n / 8);
        }
        const float target = m_target;
        if (target < m_gain)
            m_gain = std::max(target, m_gain - (m_gain - target) * 4.0f / n);
        else
            m_gain += (target - m_gain) * m_release;
        const float outLeft = m_delayLeft[m_pos] * m_gain, outRight = m_delayRight[m_pos] * m_gain;
        m_delayLeft[m_pos] = left[i];
        m_delayRight[m_pos] = right[i];
        m_pos = (m_pos + 1) % n;
        // The ramp may come short of a peak at its very start; the ceiling holds regardless.
        left[i] = std::clamp(outLeft, -m_ceiling, m_ceiling);
        right[i] = std::clamp(outRight, -m_ceiling, m_ceiling);
    }
}

} // namespace media
