// Gorlan: converts KML documents and KMZ archives into X3D XML scenes.
#include "converters/kml/gorlan_driver.h"

int main(int argc, char** argv) { return GorlanMain(argc, argv); }
