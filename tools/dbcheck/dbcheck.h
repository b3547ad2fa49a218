#pragma once

#include <string>
#include <vector>

// Checks a database folder against everything the main window needs to show every country
// without an error box.

struct DbProblem {
    int line = 0;        ///< the country's catalogue line, counted from 1; 0 for the whole database
    std::string country; ///< the country's name in UTF-8
    std::string message; ///< what the program would show in its error box (UTF-8), with the cause
                         ///< added in parentheses where the program's message does not name it
    std::string file;    ///< the file it is about, as the program names it (UTF-8); empty for none
};

/// Checks the database in `folder` (the folder that holds "database"), every country and every
/// file, and returns all problems found. The paths are resolved against `folder` as the program
/// resolves them against its current directory; the current directory is restored on return.
/// Throws Exception when `folder` cannot be entered.
std::vector<DbProblem> checkDatabase(const std::string &folder);

/// One problem as the checker prints it: "database: message" or "line N, country: message", the
/// file it is about before the message where the message does not name it.
std::string formatProblem(const DbProblem &problem);
