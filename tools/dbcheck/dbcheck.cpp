#include "dbcheck.h"

#include "exceptions.h"

std::vector<DbProblem> checkDatabase(const std::string &)
{
    throw Exception("not yet");
}
