#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts a command with these extra environment entries ("NAME=value"), its standard output
// a pipe whose reading end goes to *output. The pid, or -1 when no pipe could be made.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            int* output);
