#include "flight/release_watch.h"

ReleaseWatch::ReleaseWatch(bool start, QObject *parent) : QObject(parent), autoStart(start)
{
    clock.start();
}

void ReleaseWatch::keep(const RecentCycle &cycle)
{
    recent.push_back(cycle);
    while (!recent.empty() && recent.front().ms < cycle.ms - kKeepMs)
        recent.pop_front();
}
