#include "app/program_state.h"

float north = 0.0f;
float vangleshift = 0.0f;
float stationHeight = 0.0f;
