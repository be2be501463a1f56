// Pradix: converts COLLADA documents into X3D XML scenes.
#include "converters/collada/pradix_driver.h"

int main(int argc, char** argv) { return PradixMain(argc, argv); }
