// Gorlan: converts KML documents and KMZ archives into X3D XML scenes.
#include "converters/kml/gorlan_driver.h"
#include "platform/win/process_init.h"

int main(int argc, char** argv) {
  ZorvInitProcess();
  return GorlanMain(argc, argv);
}
