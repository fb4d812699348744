// Runs one command in a fresh process and prints, on one line: wall seconds, CPU seconds (user + system) and peak
// resident memory in kilobytes, of the command and everything it waited for.
//
// Usage: benchtool_run [--stdout FILE] -- PROGRAM [ARGUMENTS...]
// The command's standard output goes to FILE, or to /dev/null; its standard error stays.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string output = "/dev/null";
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--stdout") == 0) {
        output = argv[first + 1];
        first += 2;
    }
    if (first >= argc || std::strcmp(argv[first], "--") != 0 || first + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--stdout FILE] -- PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    std::vector<char*> command(argv + first + 1, argv + argc);
    command.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
            ::_exit(126);
        }
        ::close(fd);
        ::execvp(command[0], command.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        std::perror("benchtool_run");
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.4f %.4f %ld\n", wall, cpu, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchtool_run: %s failed (status %d)\n", command[0], status);
        return 1;
    }
    return 0;
}
