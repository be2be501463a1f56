// Feeds any bytes to the KML converter as a document; the converter must
// neither crash nor hang, whatever it is given.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "converters/kml/kml_converter.h"

namespace {

ISAXXMLReader* g_reader = nullptr;
CKmlConverter* g_converter = nullptr;
std::string g_output;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The mesh library's progress characters go nowhere.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  char name[] = "/tmp/zorv_fuzz_kml_XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  g_output = name;
  CreateSAXXMLReader(&g_reader);
  g_converter = new CKmlConverter;
  g_reader->putContentHandler(g_converter);
  g_reader->putErrorHandler(new CSaxErrorLog);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Alternate the options that change the reading, by the first byte.
  CConvOptions options;
  if (size > 0) {
    options.smoothing = data[0] & 1;
    options.polygons = !(data[0] & 2);
    options.lines = !(data[0] & 4);
    options.points = !(data[0] & 8);
  }
  g_converter->options = options;
  g_converter->outputName = g_output;
  g_converter->ClearFailure();
  g_reader->parse(reinterpret_cast<const char*>(data), size);
  return 0;
}
