#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Builds a database folder from a source folder of ordinary files (see the man page,
// stranarium-dbbuild(1)): the catalogue, a folder of every country's parts, the articles and the
// list of sources. The database is built beside the output's own, checked with the checker's
// code, and only then put in place, so that a failure leaves the output folder as it was. The whole
// source is checked before the build fails, so that one run names every fault.

struct BuildOptions {
    /// Replace a database the output folder already holds.
    bool force = false;
    /// Called before each step: steps done, steps in all, what comes next (UTF-8).
    std::function<void(int, int, const std::string &)> progress;
    /// Set from a signal handler: the build stops at the next step, and cleans up.
    const volatile std::sig_atomic_t *interrupted = nullptr;
    /// Called for what is built but may not be what the author meant (UTF-8, "file: what").
    std::function<void(const std::string &)> warning;
    /// Called, from another thread and after cleaning up, when the build has not stopped within a
    /// second of `interrupted`; it must end the process.
    std::function<void()> abandon;
};

/// What a build made.
struct BuildSummary {
    std::filesystem::path database; ///< the database folder built
    int countries = 0;
    int pictures = 0;
    int anthems = 0;
    int articles = 0;         ///< files in the articles folder, the list of sources among them
    std::uintmax_t bytes = 0; ///< the database's files, in all
};

/// Builds `output`/database from `source`. Throws SourceFaults, every fault of the source in it,
/// for bad input and std::runtime_error for any other failure; either way `output` is left as it
/// was.
BuildSummary buildDatabase(const std::filesystem::path &source, const std::filesystem::path &output,
                           const BuildOptions &options = {});

/// Puts back a database that a build into `output` had moved aside when it was killed, and removes
/// the working folders of builds into `output` that no longer run (the next build does both too).
/// Returns what it did, a line each.
std::vector<std::string> recoverOutput(const std::filesystem::path &output);
