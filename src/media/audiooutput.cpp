#include "media/audiooutput.h"

#include <chrono>
#include <algorithm>
#include <cmath>

namespace media {

namespace {
constexpr int SilentBlockFrames = 512; // about 12 ms at 44.1 kHz
}

SilentOutput::~SilentOutput()
{
    stop();
}

bool SilentOutput::start(AudioSource &source, int sampleRate)
{
    // Joins an earlier thread first: assigning to a std::thread that is still joinable ends the
    // process.
    stop();
    m_stopping = false;
    m_thread = std::thread(&SilentOutput::run, this, &source, sampleRate);
    return true;
}

void SilentOutput::stop()
{
    if (!m_thread.joinable())
        return;
    {
        // Set under the lock, so the flag cannot change between the thread's check and its wait,
        // which would lose the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SilentOutput::run(AudioSource *source, int sampleRate)
{
    std::vector<float> left(SilentBlockFrames), right(SilentBlockFrames);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::int64_t rendered = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        source->render(left.data(), right.data(), SilentBlockFrames);
        rendered += SilentBlockFrames;
        lock.lock();
        // Deadlines come from the frame count, not from sleeps added up, so the pace does not drift.
        const auto due = start + std::chrono::microseconds(rendered * 1000000 / sampleRate);
        // At 44100 Hz the first block is due 11609 microseconds after the start. A deadline
        // already past returns at once, so late blocks catch up.
        m_wake.wait_until(lock, due, [this] { return m_stopping; });
    }
}

bool OfflineOutput::start(AudioSource &source, int sampleRate)
{
    m_source = &source;
    m_sampleRate = sampleRate;
    m_running = true;
    ++m_starts;
    return true;
}

void OfflineOutput::stop()
{
    m_running = false;
}

void OfflineOutput::advance(std::int64_t frames)
{
    constexpr int Block = 1024;
    std::vector<float> left(Block), right(Block);
    while (frames > 0 && m_source) {
        const int n = static_cast<int>(std::min<std::int64_t>(frames, Block));
        m_source->render(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i) {
            m_peak = std::max({m_peak, std::fabs(left[i]), std::fabs(right[i])});
            m_sumOfSquares += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        // Counts both channels, matching the two squares added per frame.
        m_samples += 2 * n;
        frames -= n;
    }
}

OfflineOutput::Level OfflineOutput::takeLevel()
{
    const Level level{m_peak, m_samples ? std::sqrt(m_sumOfSquares / m_samples) : 0.0};
    m_peak = 0;
    m_sumOfSquares = 0;
    m_samples = 0;
    return level;
}

float OfflineOutput::takePeak()
{
    // Leaves the sum and count alone, so a later takeLevel() still covers their whole span.
    const float peak = m_peak;
    m_peak = 0;
    return peak;
}

std::unique_ptr<AudioOutput> openDeviceOutput(AudioSource &source, int sampleRate)
{
    bool unanswered = false;
    if (auto pulse = openPulseOutput(source, sampleRate, unanswered))
        return pulse;
    // A server that is there but does not answer is not gone round through ALSA: ALSA's default
    // device is then mostly that same server, through alsa-lib's PulseAudio plugin, and would wait
    // for it without a bound.
    if (unanswered)
        return nullptr;
    // Then the hardware through ALSA's default device. JACK is left out: trying it may start a JACK
    // server.
    return openFluidOutput("alsa", source, sampleRate);
}

bool BestOutput::start(AudioSource &source, int sampleRate)
{
    stop();
    m_device = openDeviceOutput(source, sampleRate);
    if (!m_device)
        return m_silent.start(source, sampleRate);
    m_name = m_device->name();
    return true;
}

void BestOutput::stop()
{
    m_name = m_silent.name();
    if (m_device) {
        m_device->stop();
        m_device.reset();
    }
    m_silent.stop();
}

bool BestOutput::fallBack(AudioSource &source, int sampleRate)
{
    stop();
    return m_silent.start(source, sampleRate);
}

} // namespace media
