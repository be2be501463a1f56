// The parts of zorv_world_probe: its command line and the session that
// loads a world off screen, draws some frames and answers the queries in
// the order given, each as one line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct sProbeQuery {
    enum eKind { ePick, eCollide, eTerrain, eInfo } kind = ePick;
    // Pick: x, y; collide and terrain: from, to, radius.
    float values[7] = {0, 0, 0, 0, 0, 0, 0};
};

struct sProbeOptions {
    int width = 320;
    int height = 240;
    int frames = 2;
    std::vector<sProbeQuery> queries;
    std::string world;
};

constexpr const char* kProbeUsage =
    "usage: zorv_world_probe [--size WxH] [--frames N] [--info] [--pick X,Y] [--collide FX,FY,FZ,TX,TY,TZ,R] "
    "[--terrain FX,FY,FZ,TX,TY,TZ,R] ... WORLD";

// False with the reason for a bad command line.
bool ParseProbeArguments(int argc, char** argv, sProbeOptions* options, std::string* error);

// Loads the world, runs the queries and writes their lines to out; errors
// go to stderr as the player's "Error: " line. Answers 0, or 1 when the
// world did not load.
int RunWorldProbe(const sProbeOptions& options, std::FILE* out);
