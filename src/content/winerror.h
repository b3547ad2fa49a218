#pragma once

// The error numbers the database readers report: the Windows system error numbers that stand for
// the file system's failures, and the run-time library's own numbers for its text-file operations.
// An input/output failure (EInOutError) carries one of them and chooses its message by it.

enum class WinError : int {
    Success = 0,
    FileNotFound = 2,           ///< ERROR_FILE_NOT_FOUND
    PathNotFound = 3,           ///< ERROR_PATH_NOT_FOUND
    TooManyOpenFiles = 4,       ///< ERROR_TOO_MANY_OPEN_FILES
    AccessDenied = 5,           ///< ERROR_ACCESS_DENIED
    InvalidHandle = 6,          ///< ERROR_INVALID_HANDLE
    NotEnoughMemory = 8,        ///< ERROR_NOT_ENOUGH_MEMORY
    WriteProtect = 19,          ///< ERROR_WRITE_PROTECT
    NotReady = 21,              ///< ERROR_NOT_READY
    Seek = 25,                  ///< ERROR_SEEK
    GenFailure = 31,            ///< ERROR_GEN_FAILURE: anything without a number of its own
    SharingViolation = 32,      ///< ERROR_SHARING_VIOLATION
    LockViolation = 33,         ///< ERROR_LOCK_VIOLATION
    NotSupported = 50,          ///< ERROR_NOT_SUPPORTED
    FileExists = 80,            ///< ERROR_FILE_EXISTS
    InvalidParameter = 87,      ///< ERROR_INVALID_PARAMETER
    DiskFull = 112,             ///< ERROR_DISK_FULL
    Busy = 170,                 ///< ERROR_BUSY
    FilenameExcedRange = 206,   ///< ERROR_FILENAME_EXCED_RANGE
    FileTooLarge = 223,         ///< ERROR_FILE_TOO_LARGE
    IoDevice = 1117,            ///< ERROR_IO_DEVICE
    CantResolveFilename = 1921, ///< ERROR_CANT_RESOLVE_FILENAME

    // The run-time library's numbers for its own file operations.
    IoReadBeyondEnd = 100,
    IoDiskFull = 101,
    IoFileNotOpen = 103,
    IoInvalidNumericInput = 106,
};

/// The number as a message shows it ("I/O error %d").
constexpr int number(WinError error)
{
    return static_cast<int>(error);
}

/// The Windows error number that means the same as a POSIX errno value (one table for all readers).
WinError winErrorFromErrno(int errnoValue);
