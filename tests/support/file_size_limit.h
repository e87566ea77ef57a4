#pragma once

#include <csignal>
#include <sys/resource.h>

// A disk that is full beyond a given file size, for this process: while an
// instance lives, a write that would make a file larger than `bytes` is cut
// at that size (the rest fails with EFBIG), as a write to a full disk is cut
// where the space ends. SIGXFSZ, which the system sends with the failure, is
// ignored meanwhile. The limit counts for every file the process writes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool ok() const { return m_ok; }
    // Space again, before the end of the instance.
    void lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_DFL;
    bool m_ok = false;
    bool m_lifted = false;
};
