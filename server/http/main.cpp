// wexa-server: the network's data server (see docs/server.md).
#include "data_server.h"

int main(int argc, char **argv)
{
    return wexa_server::serverMain(argc, argv);
}
