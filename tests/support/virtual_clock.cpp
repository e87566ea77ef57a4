#include "virtual_clock.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec *);

// The next definition after this executable's: the C library's, or the
// one of a preloaded clock library.
ClockGettime realClockGettime()
{
    static const ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

constexpr long long kNsPerSecond = 1000000000LL;
constexpr long long kNsPerMs = 1000000LL;
// The virtual monotonic time starts at the real one rounded up to this, so
// that timers that align to whole seconds align the same way on every run,
// and waits the kernel times on the monotonic clock still end (late rather
// than early).
constexpr long long kAlignNs = 60 * kNsPerSecond;

std::atomic<bool> g_running{false};
std::atomic<long long> g_startNs{0};
std::atomic<long long> g_nowNs{0};
std::atomic<long long> g_wallOriginNs{0}; // the monotonic instant the wall clock starts from

void toTimespec(long long ns, struct timespec *ts)
{
    ts->tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts->tv_nsec = static_cast<long>(ns % kNsPerSecond);
}

long long wallNs()
{
    return virtual_clock::kWallStartSeconds * kNsPerSecond + (g_nowNs.load() - g_wallOriginNs.load());
}

} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) noexcept
{
    if (g_running.load(std::memory_order_acquire)) {
        switch (id) {
        case CLOCK_MONOTONIC:
        case CLOCK_MONOTONIC_RAW:
        case CLOCK_MONOTONIC_COARSE:
        case CLOCK_BOOTTIME:
            toTimespec(g_nowNs.load(), ts);
            return 0;
        case CLOCK_REALTIME:
        case CLOCK_REALTIME_COARSE:
            toTimespec(wallNs(), ts);
            return 0;
        default:
            break;
        }
    }
    return realClockGettime()(id, ts);
}

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) noexcept
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return -1;
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

extern "C" time_t time(time_t *result) noexcept
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (result)
        *result = ts.tv_sec;
    return ts.tv_sec;
}

namespace virtual_clock {

void start()
{
    if (g_running.load())
        return;
    setenv("TZ", "UTC", 1);
    tzset();
    struct timespec ts;
    realClockGettime()(CLOCK_MONOTONIC, &ts);
    const long long real = static_cast<long long>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
    const long long aligned = (real / kAlignNs + 1) * kAlignNs;
    g_startNs.store(aligned);
    g_nowNs.store(aligned);
    g_wallOriginNs.store(aligned);
    g_running.store(true, std::memory_order_release);
}

bool running()
{
    return g_running.load();
}

qint64 nowMs()
{
    return (g_nowNs.load() - g_startNs.load()) / kNsPerMs;
}

void advanceTo(qint64 ms)
{
    const long long target = g_startNs.load() + static_cast<long long>(ms) * kNsPerMs;
    long long now = g_nowNs.load();
    while (target > now && !g_nowNs.compare_exchange_weak(now, target)) {
    }
}

void restartWallClock()
{
    g_wallOriginNs.store(g_nowNs.load());
}

qint64 realMs()
{
    struct timespec ts;
    realClockGettime()(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace virtual_clock
