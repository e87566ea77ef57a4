#pragma once

// One position sample of the sonde. The flight record's coordinate list gets
// the launch point of every flight; the first line of the coordinate file is
// written from it.
struct _coord_item
{
    float time;      // flight time, s
    float distance;  // slant range, m
    float azimuth;   // radians
    float elevation; // radians
};
