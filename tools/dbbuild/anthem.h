#pragma once

#include <csignal>
#include <filesystem>
#include <string>

// A country's anthem as the player opens it: a Standard MIDI File, copied from a .mid or .midi
// file or made from ABC notation by abc2midi (Debian's abcmidi), run as a program.

/// The anthem formats a source anthem may have, by extension: "mid", "midi", "abc".
bool isAnthemExtension(const std::string &lowerCaseExtension);

/// Writes the anthem `source` as the MIDI file `target`, using `workFolder` (empty, on the target's
/// file system) for abc2midi's files. Throws SourceError when the source is no anthem the player
/// opens (with abc2midi's error and the line it names), std::runtime_error when abc2midi cannot run
/// or `interrupted` is set while it runs (abc2midi is ended then).
void convertAnthem(const std::filesystem::path &source, const std::filesystem::path &target,
                   const std::filesystem::path &workFolder, const volatile std::sig_atomic_t *interrupted);
