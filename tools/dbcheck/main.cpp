#include "dbcheck.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    try {
        const auto problems = checkDatabase(argc > 1 ? argv[1] : ".");
        for (const auto &p : problems)
            std::printf("%s: %s\n", p.country.c_str(), p.message.c_str());
        return problems.empty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "stranarium-dbcheck: %s\n", e.what());
        return 2;
    }
}
