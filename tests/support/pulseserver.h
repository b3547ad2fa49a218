#pragma once

#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

// A PulseAudio server of a test's or a benchmark's own, with one null sink named "null" whose
// monitor can be recorded. The process's own clients (and the children it starts) use it through
// PULSE_SERVER. It goes with its owner however the owner ends.

/// Whether a program is on the PATH.
bool onPath(const char *program);

/// Points descriptor `target` at the file `path` (for a child about to exec).
void redirect(int target, const std::string &path);

/// Starts `args` with its output into `output` and its errors discarded; its process id.
pid_t spawn(const std::vector<std::string> &args, const std::string &output = "/dev/null");

class PrivatePulseServer {
public:
    /// Makes the server's folder and points PULSE_SERVER at it; start() starts it.
    PrivatePulseServer();
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    /// Whether pulseaudio and the utilities the owners use (pactl, parec) are installed.
    static bool available();

    /// Starts the server; whether it answers within ten seconds.
    bool start();
    /// Sends `signal`; SIGTERM and SIGKILL also wait for the server's end.
    void signal(int number);
    /// Ends the server, resumed first if it was stopped.
    void kill(int number = SIGTERM);
    pid_t pid() const { return m_pid; }
    const std::string &dir() const { return m_dir; }

private:
    std::string m_dir;
    pid_t m_pid = -1;
};
