#pragma once

#include "server_config.h"

namespace wexa_server {

// The program: reads the configuration (--config FILE), opens the database,
// listens and serves until SIGTERM or SIGINT.
int serverMain(int argc, char **argv);

} // namespace wexa_server
