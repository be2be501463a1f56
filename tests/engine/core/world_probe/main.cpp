// zorv_world_probe: loads a world as the headless player does and prints
// what picks and collision queries find in it, one line per query.
#include <cstdio>

#include "world_probe.h"

int main(int argc, char** argv)
{
    sProbeOptions options;
    std::string error;
    if (!ParseProbeArguments(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zorv_world_probe: %s\n%s\n", error.c_str(), kProbeUsage);
        return 2;
    }
    return RunWorldProbe(options, stdout);
}
