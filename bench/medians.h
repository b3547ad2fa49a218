#pragma once

// Medians of the figures that benchmarks gather from child programs: each run keeps the time it
// was started (`started`, just before the fork) and the marks the child printed (`marks`, name to
// nanoseconds of CLOCK_MONOTONIC).

#include <algorithm>
#include <map>
#include <string>
#include <vector>

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Median milliseconds from `from` (a mark, or "exec" for the fork) to `to`, over the runs that
/// have both.
template<class Run> double medianSpan(const std::vector<Run> &runs, const std::string &from, const std::string &to)
{
    std::vector<double> spans;
    for (const Run &run : runs) {
        const auto end = run.marks.find(to);
        if (end == run.marks.end())
            continue;
        long long begin = run.started;
        if (from != "exec") {
            const auto mark = run.marks.find(from);
            if (mark == run.marks.end())
                continue;
            begin = mark->second;
        }
        spans.push_back(static_cast<double>(end->second - begin) / 1e6);
    }
    return median(spans);
}
