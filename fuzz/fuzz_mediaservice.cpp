// The media service playing any bytes as an anthem, on a virtual clock: the open agrees with the
// reader, the position never passes the end, a play given time enough ends with exactly one report,
// and nothing reports after the close.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "media/mediaservice.h"
#include "media/midifile.h"

using namespace media;

namespace {

constexpr int Rate = 8000; // a low rate keeps rendering cheap; the sequencing is the same
// Longer pieces are played only in part: rendering days of music would stall the fuzzer.
constexpr std::uint64_t PlayedToEndUs = 20'000'000;

struct Fixture {
    OfflineOutput *output = nullptr;
    std::unique_ptr<MediaService> service;
    std::string path;
    Fixture()
    {
        MediaService::Options options;
        options.sampleRate = Rate;
        options.output = [this](AudioSource &source, int rate) {
            auto out = std::make_unique<OfflineOutput>();
            out->start(source, rate);
            output = out.get();
            return std::unique_ptr<AudioOutput>(std::move(out));
        };
        service = std::make_unique<MediaService>(options);
        path = "/tmp/fuzz_mediaservice_" + std::to_string(::getpid()) + ".mid";
    }
    ~Fixture() { std::remove(path.c_str()); }
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture f;
    if (FILE *file = std::fopen(f.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    const MciError expected = readMidiFile({data, size}).error;
    DeviceId id = 0;
    const MciError opened = f.service->open(DatabasePath::fixed(f.path), id);
    if (opened == MciNoSoundFont || opened == MciNoSynthesizerLibrary)
        return 0; // a machine without the synthesizer plays nothing
    check(opened == expected);
    if (opened != MciSuccess)
        return 0;

    std::atomic<int> reports{0};
    std::atomic<int> afterClose{0};
    std::atomic<bool> closed{false};
    check(f.service->play(id, [&](DeviceId, Notify) {
        ++reports;
        if (closed)
            ++afterClose;
    }) == MciSuccess);
    const std::uint64_t length = f.service->lengthUs(id);
    const bool toEnd = length <= PlayedToEndUs;
    const std::uint64_t budgetUs = toEnd ? length + 1'000'000 : 500'000;
    Mode mode = Mode::Playing;
    for (std::uint64_t played = 0; played <= budgetUs; played += 250'000) {
        f.output->advance(Rate / 4);
        check(f.service->positionUs(id) <= length);
        check(f.service->mode(id, mode) == MciSuccess);
        if (mode != Mode::Playing)
            break;
    }
    if (toEnd) {
        check(mode == Mode::Stopped);
        check(reports == 1);
        check(f.service->positionUs(id) + 1'000'000 / Rate >= length);
    } else {
        check(reports == 0);
    }
    check(f.service->close(id) == MciSuccess);
    closed = true;
    const int atClose = reports;
    check(atClose == 1); // the end's report, or the close's abort of an unfinished play
    f.output->advance(Rate / 2);
    check(reports == atClose && afterClose == 0);
    return 0;
}
