#include "alloc_count.h"

namespace bench {
bool allocationCounting() { return false; }
long long allocationsSoFar() { return 0; }
} // namespace bench
