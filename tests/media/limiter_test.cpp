/*
 * Feeds generated sound through the limiter and checks that quiet sound comes out delayed but
 * otherwise unchanged, and that loud sound stays under the ceiling without being silenced. Each
 * signal is pushed through one limiter in blocks, so the limiter has to carry its delay and gain
 * from one block to the next, and the left output is then measured.
 */
#include "media/limiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace media;

namespace {

constexpr int Rate = 44100;
constexpr float Ceiling = 0.891f;

// A sine of `amplitude` for `seconds`, the same on both channels.
std::vector<float> sine(float amplitude, double seconds)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * Rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / Rate));
    return out;
}

// Runs `in` through a limiter in blocks of 1024 frames; the left channel out.
std::vector<float> limit(Limiter &limiter, std::vector<float> in)
{
    // process() works in place, so the by-value `in` becomes the output while the caller's signal
    // stays intact for comparison; the right channel needs its own copy.
    std::vector<float> right = in;
    for (std::size_t at = 0; at < in.size(); at += 1024) {
        // The last block may be short: 22050 frames make 21 full blocks and one of 546.
        const int n = static_cast<int>(std::min<std::size_t>(1024, in.size() - at));
        limiter.process(in.data() + at, right.data() + at, n);
    }
    return in;
}

float peak(const std::vector<float> &v, std::size_t from, std::size_t to)
{
    float p = 0;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

} // namespace

TEST(Limiter, QuietSoundPassesUnchangedBehindTheLookAhead)
{
    Limiter limiter(Rate, Ceiling);
    const std::vector<float> in = sine(0.5f, 0.5);
    const std::vector<float> out = limit(limiter, in);
    const int delay = limiter.lookAheadFrames();
    for (std::size_t i = delay; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], in[i - delay]) << i;
}

TEST(Limiter, LoudSoundNeverPassesTheCeilingAndTheGainComesBack)
{
    struct Case {
        const char *what;
        std::vector<float> signal;
    };
    std::vector<float> spike(Rate, 0.0f);
    spike[Rate / 2] = 10.0f;
    std::vector<float> burst = sine(4.0f, 1.0);
    const std::vector<float> quiet = sine(0.5f, 4.0);
    burst.insert(burst.end(), quiet.begin(), quiet.end());
    const Case cases[] = {{"a spike out of silence", spike}, {"a loud burst, then a quiet passage", burst}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Limiter limiter(Rate, Ceiling);
        const std::vector<float> out = limit(limiter, c.signal);
        EXPECT_LE(peak(out, 0, out.size()), Ceiling);
        EXPECT_GT(peak(out, 0, out.size()), 0.8f * Ceiling); // limited, not silenced
    }
    // Three seconds after the burst the quiet passage is back near its own level.
    Limiter limiter(Rate, Ceiling);
    const std::vector<float> out = limit(limiter, burst);
    // The signal is 5 s long, so this is its last second; 0.45 is nine tenths of the quiet level
    // of 0.5.
    EXPECT_GT(peak(out, 4 * Rate, 5 * Rate), 0.45f);
}
