/*
 * Starts a program with its stdout on a pipe and gives the caller the reading end, to close, and
 * the process id, to wait for.
 */
#include "Spawn.h"

#include <cstdlib>
#include <unistd.h>

pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            int* output) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        // putenv keeps the pointer itself; the strings last until execvp replaces the process.
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : command)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit skips the exit handlers and buffered output copied from
        // the parent.
        _exit(127);
    }
    // With this copy left open, the reader would never see the end of the output.
    close(fds[1]);
    *output = fds[0];
    return pid;
}
