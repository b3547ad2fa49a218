#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A fault in the builder's source folder: the file, and where the text says it the line and the
// column, counted from 1 in characters. Printed as compilers print theirs, "file:line:column: what",
// so that editors and terminals can jump to it.
class SourceError : public std::runtime_error {
public:
    SourceError(const std::filesystem::path &file, int line, int column, const std::string &what)
        : std::runtime_error(where(file, line, column) + what)
    {
    }
    SourceError(const std::filesystem::path &file, const std::string &what) : SourceError(file, 0, 0, what) {}

private:
    static std::string where(const std::filesystem::path &file, int line, int column)
    {
        std::string out = file.string();
        if (line > 0)
            out += ':' + std::to_string(line);
        if (column > 0)
            out += ':' + std::to_string(column);
        return out + ": ";
    }
};

/// Every fault found in a source folder, each as SourceError gives it, in the order found.
class SourceFaults : public std::runtime_error {
public:
    explicit SourceFaults(std::vector<std::string> faults)
        : std::runtime_error(joined(faults)), m_faults(std::move(faults))
    {
    }
    const std::vector<std::string> &faults() const { return m_faults; }

private:
    static std::string joined(const std::vector<std::string> &faults)
    {
        std::string out;
        for (const std::string &f : faults)
            out += (out.empty() ? "" : "\n") + f;
        return out;
    }
    std::vector<std::string> m_faults;
};
