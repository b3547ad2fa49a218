#include "anthem.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <sys/resource.h>

#include "media/anthemfile.h"
#include "media/midifile.h"
#include "content/database.h"
#include "messages.h"
#include "sourceerror.h"
#include "sourcefile.h"

namespace fs = std::filesystem;

namespace {

// abc2midi ends in a second even for long tunes; one that runs this long will not end.
constexpr int Abc2midiTimeoutMs = 120000;
constexpr int WaitSliceMs = 50;

// What is read of an ABC file: as many characters as the program reads of a description (ABC is
// ASCII, a byte a character). And of what abc2midi says: enough for its first lines.
constexpr std::size_t AbcCeiling = DescriptionCeiling;
constexpr qint64 Abc2midiOutputCeiling = 64 * 1024;
constexpr int QuotedLines = 5;
constexpr rlim_t Abc2midiMemory = rlim_t(512) << 20;
constexpr int QuotedLineLength = 200;

std::vector<std::uint8_t> readAnthemBytes(const fs::path &file, const fs::path &reported)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (!error && size > media::MaxAnthemBytes)
        throw SourceError(
            reported,
            say(DbBuild::tr("is larger than the player reads (%1 MiB)"), media::MaxAnthemBytes >> 20));
    const std::string bytes = readSourceBytes(file, media::MaxAnthemBytes, reported);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// abc2midi reads other files where an ABC file tells it to: those are refused, so that it reads
// nothing but the file given. Lines are counted as abc2midi counts them.
void refuseFileDirectives(const std::string &abc, const fs::path &source)
{
    static const QRegularExpression directive(
        QStringLiteral("^\\s*(?:%%|I:)\\s*(abc-include|MIDI\\s+ptstress)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    int number = 1;
    for (std::size_t start = 0; start < abc.size(); ++number) {
        std::size_t end = abc.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = abc.size();
        const QRegularExpressionMatch match =
            directive.match(QString::fromUtf8(abc.data() + start, qsizetype(end - start)));
        if (match.hasMatch())
            throw SourceError(
                source, number, 0,
                say(DbBuild::tr("«%1» reads another file, which the builder does not follow: put "
                                "what it reads into this file"),
                    match.captured(1)));
        start = end + (abc.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// The first lines of what abc2midi said, each cut to a length a terminal shows.
std::string firstLines(const QString &output)
{
    const QStringList lines = output.trimmed().split(u'\n');
    std::string quoted;
    for (qsizetype i = 0; i < lines.size() && i < QuotedLines; ++i) {
        QString line = lines[i].trimmed();
        if (line.size() > QuotedLineLength)
            line = line.left(QuotedLineLength) + QStringLiteral("…");
        quoted += (i ? "\n  " : "") + line.toStdString();
    }
    if (lines.size() > QuotedLines)
        quoted += "\n  … " + say(DbBuild::tr("(%1 more lines)"), lines.size() - QuotedLines);
    return quoted;
}

// The player's own reader decides: what it refuses would fail when the anthem is opened.
// `made`: whether the bytes are what abc2midi made of the source.
void checkMidi(const std::vector<std::uint8_t> &bytes, const fs::path &reported, bool made)
{
    const media::MidiReadResult read = media::readMidiFile(bytes);
    if (read.error != media::MciSuccess)
        throw SourceError(
            reported,
            made ? say(DbBuild::tr("what abc2midi made of it is not a MIDI file the player opens: %1"),
                       media::mciErrorMessage(read.error))
                 : say(DbBuild::tr("is not a MIDI file the player opens: %1"),
                       media::mciErrorMessage(read.error)));
    // A file of type 2 holds patterns to be played apart; the player would play them one after
    // another, each after the silence of the ones before.
    if (bytes.size() >= 10 && bytes[8] == 0 && bytes[9] == 2)
        throw SourceError(reported,
                          say(DbBuild::tr("is a MIDI file of type 2, whose patterns the player would play "
                                          "one after another: save the anthem as type 0 or 1")));
}

void writeBytes(const fs::path &target, const std::vector<std::uint8_t> &bytes)
{
    writeBuiltFile(target, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

// An anthem is one tune: a file of several would become its first alone. Each tune starts with
// its X: field, its title in the T: field after it.
void checkOneTune(const std::string &abc, const fs::path &source)
{
    std::vector<std::pair<std::string, std::string>> tunes; // X: number, first title
    for (std::size_t start = 0; start < abc.size();) {
        std::size_t end = abc.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = abc.size();
        const std::string line = abc.substr(start, end - start);
        start = end + 1;
        const auto field = [&](char name) -> std::optional<std::string> {
            if (line.size() < 2 || line[0] != name || line[1] != ':')
                return std::nullopt;
            const std::size_t value = line.find_first_not_of(' ', 2);
            return value == std::string::npos ? std::string() : line.substr(value);
        };
        if (const auto number = field('X'))
            tunes.emplace_back(*number, std::string());
        else if (const auto title = field('T'); title && !tunes.empty() && tunes.back().second.empty())
            tunes.back().second = *title;
    }
    if (tunes.size() < 2)
        return;
    std::string list;
    for (const auto &[number, title] : tunes)
        list += (list.empty() ? "" : ", ") + say(DbBuild::tr("X:%1 «%2»"), number, title);
    throw SourceError(source,
                      say(DbBuild::tr("holds %1 tunes (%2); an anthem is one: keep the one meant in a "
                                      "file of its own"),
                          tunes.size(), list));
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
    const std::string text = readSourceBytes(source, AbcCeiling, source);
    refuseFileDirectives(text, source);
    checkOneTune(text, source);
    writeBuiltFile(abc, text);
    std::error_code error;
    fs::remove(midi, error);

    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(workFolder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    // abc2midi holds a whole tune's notes: on a file of millions of notes it took a gigabyte. Its
    // memory is bounded as the builder's own is; past that it fails, and the tune is refused.
    process.setChildProcessModifier([] {
        const rlimit limit{Abc2midiMemory, Abc2midiMemory};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral("abc2midi"),
                  {QStringLiteral("anthem.abc"), QStringLiteral("-o"), QStringLiteral("anthem.mid")});
    if (!process.waitForStarted())
        throw std::runtime_error(
            say(DbBuild::tr("cannot run abc2midi (Debian package abcmidi): %1"), process.errorString()));
    // In short waits, so that a signal to stop ends abc2midi too, at once. What it says is kept
    // up to a ceiling and the rest read and dropped, however much it says.
    QElapsedTimer running;
    running.start();
    QByteArray said;
    const auto gather = [&] {
        const QByteArray more = process.readAll();
        said += more.left(std::max<qint64>(0, Abc2midiOutputCeiling - said.size()));
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(WaitSliceMs);
        gather();
        const bool stop = interrupted && *interrupted;
        if (stop || running.elapsed() > Abc2midiTimeoutMs) {
            process.kill();
            process.waitForFinished();
            if (stop)
                throw std::runtime_error(say(DbBuild::tr("interrupted")));
            throw SourceError(
                source,
                say(DbBuild::tr("abc2midi did not finish within %1 seconds"), Abc2midiTimeoutMs / 1000));
        }
    }
    gather();
    const QString output = QString::fromLocal8Bit(said);
    throwAbcErrors(source, output);
    if (process.exitStatus() != QProcess::NormalExit)
        throw SourceError(source,
                          say(DbBuild::tr("abc2midi failed (it may take %1 MiB of memory): %2"),
                              Abc2midiMemory >> 20, firstLines(output)));
    if (process.exitCode() != 0)
        throw SourceError(source, say(DbBuild::tr("abc2midi failed: %1"), firstLines(output)));
    if (!fs::exists(midi))
        throw SourceError(source, say(DbBuild::tr("abc2midi wrote no MIDI file: %1"), firstLines(output)));
    const std::vector<std::uint8_t> bytes = readAnthemBytes(midi, source);
    checkMidi(bytes, source, true);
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
    checkMidi(bytes, source, false);
    writeBytes(target, bytes);
}
