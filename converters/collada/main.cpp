// Pradix: converts COLLADA documents into X3D XML scenes.
#include "converters/collada/pradix_driver.h"
#include "platform/win/process_init.h"

int main(int argc, char** argv) {
  ZorvInitProcess();
  return PradixMain(argc, argv);
}
