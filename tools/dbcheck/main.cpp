// stranarium-dbcheck [FOLDER]: checks the database in FOLDER (default: the current directory) and
// prints every problem that would bring up an error box; exits 1 when there is any.
#include "dbcheck.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: stranarium-dbcheck [FOLDER]\n");
        return 2;
    }
    try {
        const auto problems = checkDatabase(argc > 1 ? argv[1] : ".");
        for (const auto &p : problems)
            std::printf("%s\n", formatProblem(p).c_str());
        if (!problems.empty())
            std::printf("%zu problem(s) found\n", problems.size());
        return problems.empty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stranarium-dbcheck: %s\n", e.what());
        return 2;
    }
}
