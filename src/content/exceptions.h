#pragma once

#include <exception>
#include <string>

#include "content/winerror.h"

// The failure kinds of the program. A failing step throws one of them; the frame catches it where
// the event was handled and shows its message in the error box. Messages are UTF-8.

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const std::string &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

    /// The kind's name, as the last-resort report prints it.
    virtual const char *className() const noexcept { return "Exception"; }

private:
    std::string m_message;
};

#define STRANARIUM_FAILURE_KIND(Kind)                                                                        \
    class Kind : public Exception {                                                                          \
    public:                                                                                                  \
        using Exception::Exception;                                                                          \
        const char *className() const noexcept override { return #Kind; }                                    \
    };

STRANARIUM_FAILURE_KIND(EOutOfResources)
STRANARIUM_FAILURE_KIND(EFOpenError)
STRANARIUM_FAILURE_KIND(EInvalidGraphic)
STRANARIUM_FAILURE_KIND(EReadError)
STRANARIUM_FAILURE_KIND(EMCIDeviceError)

#undef STRANARIUM_FAILURE_KIND

/// The input/output kind: its message is chosen by its error number.
class EInOutError : public Exception {
public:
    explicit EInOutError(WinError errorCode);

    WinError errorCode() const noexcept { return m_errorCode; }
    const char *className() const noexcept override { return "EInOutError"; }

    /// "File not found" for 2, ..., "I/O error %d" for a number without a text of its own.
    static std::string messageFor(WinError errorCode);

private:
    WinError m_errorCode;
};
