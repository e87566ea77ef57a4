#include "data_server.h"

#include <cstdio>

namespace wexa_server {

int serverMain(int, char **)
{
    std::fprintf(stderr, "wexa-server: not yet\n");
    return 1;
}

} // namespace wexa_server
