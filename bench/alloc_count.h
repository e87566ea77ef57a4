#pragma once

#include <benchmark/benchmark.h>

// Heap allocations made by the process so far. The counting build of a
// benchmark links alloc_count.cpp, which interposes the C allocator (so Qt's
// container data, which does not go through operator new, is counted too);
// the timing build links alloc_count_off.cpp and pays nothing.
namespace bench {

bool allocationCounting();
long long allocationsSoFar();

// Reports the allocations per iteration of the surrounding benchmark loop as
// the counter "allocs/op". Work done while timing is paused can be excluded
// with exclude().
class AllocationsPerIteration
{
public:
    explicit AllocationsPerIteration(benchmark::State &state)
        : m_state(state), m_start(allocationsSoFar())
    {
    }
    ~AllocationsPerIteration()
    {
        if (!allocationCounting())
            return;
        const long long made = allocationsSoFar() - m_start - m_excluded;
        m_state.counters["allocs/op"] =
            benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    }
    // Runs `work` outside the timed region and leaves its allocations out.
    template <typename Work>
    void untimed(Work &&work)
    {
        m_state.PauseTiming();
        const long long before = allocationsSoFar();
        work();
        m_excluded += allocationsSoFar() - before;
        m_state.ResumeTiming();
    }

private:
    benchmark::State &m_state;
    long long m_start;
    long long m_excluded = 0;
};

} // namespace bench
