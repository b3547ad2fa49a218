#include "support/pulseserver.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

bool onPath(const char *program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

void redirect(int target, const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

pid_t spawn(const std::vector<std::string> &args, const std::string &output)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        redirect(STDOUT_FILENO, output);
        redirect(STDERR_FILENO, "/dev/null");
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

PrivatePulseServer::PrivatePulseServer()
{
    char dir[] = "/tmp/stranarium-pulse-XXXXXX";
    if (::mkdtemp(dir) != nullptr)
        m_dir = dir;
    ::setenv("PULSE_SERVER", ("unix:" + m_dir + "/native").c_str(), 1);
}

PrivatePulseServer::~PrivatePulseServer()
{
    kill();
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

bool PrivatePulseServer::available()
{
    return onPath("pulseaudio") && onPath("pactl") && onPath("parec");
}

bool PrivatePulseServer::start()
{
    if (m_dir.empty())
        return false;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // an owner that crashes takes its server along
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (m_dir + "/runtime").c_str(), 1);
        ::setenv("HOME", m_dir.c_str(), 1);
        redirect(STDOUT_FILENO, "/dev/null");
        redirect(STDERR_FILENO, "/dev/null");
        const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + m_dir + "/native";
        ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                 "--use-pid-file=no", "-L", socket.c_str(), "-L", "module-null-sink sink_name=null",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::system("pactl info >/dev/null 2>&1") != 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void PrivatePulseServer::signal(int number)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, number);
    if (number == SIGTERM || number == SIGKILL) {
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

void PrivatePulseServer::kill(int number)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT);
    signal(number == SIGKILL ? SIGKILL : SIGTERM);
}
