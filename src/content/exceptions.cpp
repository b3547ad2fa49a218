#include "content/exceptions.h"

#include <utility>

Exception::Exception(std::string message) : m_message(std::move(message)) {}

EInOutError::EInOutError(int errorCode) : Exception(messageFor(errorCode)), m_errorCode(errorCode) {}

std::string EInOutError::messageFor(int errorCode)
{
    switch (errorCode) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    case 223: return "File too large";
    default: return "I/O error " + std::to_string(errorCode);
    }
}
