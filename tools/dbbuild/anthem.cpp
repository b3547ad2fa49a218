#include "anthem.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "media/anthemfile.h"
#include "media/midifile.h"
#include "sourceerror.h"

namespace fs = std::filesystem;

namespace {

// abc2midi ends in a second even for long tunes; one that runs this long will not end.
constexpr int Abc2midiTimeoutMs = 120000;
constexpr int WaitSliceMs = 50;

std::vector<std::uint8_t> readAnthemBytes(const fs::path &file, const fs::path &reported)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error)
        throw SourceError(reported, "cannot read: " + error.message());
    if (size > media::MaxAnthemBytes)
        throw SourceError(reported,
                          "is larger than the player reads (" + std::to_string(media::MaxAnthemBytes >> 20) +
                              " MiB)");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        throw SourceError(reported, "cannot read");
    return bytes;
}

// The player's own reader decides: what it refuses would fail when the anthem is opened.
void checkMidi(const std::vector<std::uint8_t> &bytes, const fs::path &reported, const std::string &made)
{
    const media::MidiReadResult read = media::readMidiFile(bytes);
    if (read.error != media::MciSuccess)
        throw SourceError(
            reported, made + "is not a MIDI file the player opens: " + media::mciErrorMessage(read.error));
}

void writeBytes(const fs::path &target, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error(target.string() + ": cannot write");
}

// abc2midi reports "Error in line-char 8-2 : Attempt to nest chords", the character counted from 1
// (0 when it names the line alone).
void throwAbcErrors(const fs::path &source, const QString &output)
{
    static const QRegularExpression error(
        QStringLiteral("^Error in line(?:-char)? (\\d+)(?:-(\\d+))? : (.*)$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = error.match(output);
    if (!match.hasMatch())
        return;
    const int line = match.captured(1).toInt();
    const int column = match.captured(2).toInt();
    throw SourceError(source, line, column, "abc2midi: " + match.captured(3).trimmed().toStdString());
}

void convertAbc(const fs::path &source, const fs::path &target, const fs::path &workFolder,
                const volatile std::sig_atomic_t *interrupted)
{
    // abc2midi is given plain names in a folder of its own: the country's name never reaches its
    // command line, and what it writes stays in the folder.
    const fs::path abc = workFolder / "anthem.abc";
    const fs::path midi = workFolder / "anthem.mid";
    std::error_code error;
    fs::copy_file(source, abc, fs::copy_options::overwrite_existing, error);
    if (error)
        throw SourceError(source, "cannot read: " + error.message());
    fs::remove(midi, error);

    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(workFolder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("abc2midi"),
                  {QStringLiteral("anthem.abc"), QStringLiteral("-o"), QStringLiteral("anthem.mid")});
    if (!process.waitForStarted())
        throw std::runtime_error("cannot run abc2midi (Debian package abcmidi): " +
                                 process.errorString().toStdString());
    // In short waits, so that a signal to stop ends abc2midi too, at once.
    QElapsedTimer running;
    running.start();
    while (!process.waitForFinished(WaitSliceMs)) {
        const bool stop = interrupted && *interrupted;
        if (stop || running.elapsed() > Abc2midiTimeoutMs) {
            process.kill();
            process.waitForFinished();
            if (stop)
                throw std::runtime_error("interrupted");
            throw SourceError(source,
                              "abc2midi did not finish within " + std::to_string(Abc2midiTimeoutMs / 1000) +
                                  " seconds");
        }
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    throwAbcErrors(source, output);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw SourceError(source, "abc2midi failed: " + output.trimmed().toStdString());
    if (!fs::exists(midi))
        throw SourceError(source, "abc2midi wrote no MIDI file: " + output.trimmed().toStdString());
    const std::vector<std::uint8_t> bytes = readAnthemBytes(midi, source);
    checkMidi(bytes, source, "what abc2midi made of it ");
    fs::rename(midi, target);
    fs::remove(abc, error);
}

} // namespace

bool isAnthemExtension(const std::string &ext)
{
    return ext == "mid" || ext == "midi" || ext == "abc";
}

void convertAnthem(const fs::path &source, const fs::path &target, const fs::path &workFolder,
                   const volatile std::sig_atomic_t *interrupted)
{
    std::string ext = source.extension().string();
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".abc") {
        convertAbc(source, target, workFolder, interrupted);
        return;
    }
    const std::vector<std::uint8_t> bytes = readAnthemBytes(source, source);
    checkMidi(bytes, source, "");
    writeBytes(target, bytes);
}
