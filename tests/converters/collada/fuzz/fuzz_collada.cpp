// Feeds any bytes to the COLLADA converter as a document; the converter must
// neither crash nor hang, whatever it is given.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converters/collada/collada_converter.h"

namespace {

ISAXXMLReader* g_reader = nullptr;
CColladaConverter* g_converter = nullptr;
std::string g_output;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The converter's progress characters go nowhere.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  char name[] = "/tmp/zorv_fuzz_collada_XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  g_output = name;
  CreateSAXXMLReader(&g_reader);
  g_converter = new CColladaConverter;
  g_reader->putContentHandler(g_converter);
  g_reader->putErrorHandler(new CSaxErrorLog);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Alternate the options that change the reading, by the first byte.
  CConvOptions options;
  if (size > 0) {
    options.smoothing = data[0] & 1;
    options.protoLibraries = data[0] & 2;
    options.materialsWithTextures = data[0] & 4;
  }
  g_converter->options = options;
  g_converter->outputName = g_output;
  g_converter->ClearFailure();
  g_reader->parse(reinterpret_cast<const char*>(data), size);
  return 0;
}
