#pragma once

// SIGTERM and SIGINT turned into a byte on a socket pair that the program's
// own loop watches: writing the byte is all the handler does, as nothing
// else is safe inside it.

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace stoppipe {

// [0] watched by the program's loop, [1] written by the handler.
inline int fds[2] = {-1, -1};

inline void onSignal(int)
{
    char c = 1;
    ssize_t ignored = ::write(fds[1], &c, 1);
    (void)ignored;
}

// Makes the socket pair and hands SIGTERM and SIGINT to it, interrupted
// system calls restarted or not. False when the pair cannot be made.
inline bool install(bool restartCalls)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

} // namespace stoppipe
