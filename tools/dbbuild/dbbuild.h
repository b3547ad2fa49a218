#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Builds a database folder from a source folder of ordinary files (see the man page,
// stranarium-dbbuild(1)): the catalogue, a folder of every country's parts, the articles and the
// list of sources. The database is built beside the output's own, checked with the checker's
// code, and only then put in place, so that a failure leaves the output folder as it was.

struct BuildOptions {
    /// Replace a database the output folder already holds.
    bool force = false;
    /// Called before each step: steps done, steps in all, what comes next (UTF-8).
    std::function<void(int, int, const std::string &)> progress;
    /// Set from a signal handler: the build stops at the next step, and cleans up.
    const volatile std::sig_atomic_t *interrupted = nullptr;
    /// Called, from another thread and after cleaning up, when the build has not stopped within a
    /// second of `interrupted`; it must end the process.
    std::function<void()> abandon;
};

/// Builds `output`/database from `source`. Throws SourceError for bad input and
/// std::runtime_error for any other failure; either way `output` is left as it was.
void buildDatabase(const std::filesystem::path &source, const std::filesystem::path &output,
                   const BuildOptions &options = {});

/// Puts back a database that a build into `output` had moved aside when it was killed, and removes
/// the working folders of builds into `output` that no longer run (the next build does both too).
/// Returns what it did, a line each.
std::vector<std::string> recoverOutput(const std::filesystem::path &output);
