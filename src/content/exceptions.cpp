#include "content/exceptions.h"

#include <utility>

Exception::Exception(std::string message) : m_message(std::move(message)) {}

EInOutError::EInOutError(WinError errorCode) : Exception(messageFor(errorCode)), m_errorCode(errorCode) {}

std::string EInOutError::messageFor(WinError errorCode)
{
    switch (errorCode) {
    case WinError::FileNotFound:
        return "File not found";
    case WinError::PathNotFound:
        return "Invalid filename";
    case WinError::TooManyOpenFiles:
        return "Too many open files";
    case WinError::AccessDenied:
        return "File access denied";
    case WinError::IoReadBeyondEnd:
        return "Read beyond end of file";
    case WinError::IoDiskFull:
        return "Disk full";
    case WinError::IoInvalidNumericInput:
        return "Invalid numeric input";
    case WinError::FileTooLarge:
        return "File too large";
    default:
        return "I/O error " + std::to_string(number(errorCode));
    }
}
