#pragma once

#include <string>
#include <vector>

// Checks a database folder against everything the main window needs to show every country
// without an error box.

struct DbProblem {
    std::string country; ///< the country's name in UTF-8; empty for a problem of the whole database
    std::string message; ///< what the program would show, as its error box text (UTF-8)
};

/// Checks the database in `folder` (the folder that holds "database"). Returns every problem found.
/// Works in `folder` as the current directory for the duration, as the program does, and restores
/// the current directory before it returns.
std::vector<DbProblem> checkDatabase(const std::string &folder);
