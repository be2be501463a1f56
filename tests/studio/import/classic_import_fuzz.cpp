
/*
 * Hands the raw input to the importer as a whole world and frees the resulting tree.
 */
#include <cstdint>
#include <string>

#include "tests/studio/import/import_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  CVrmlDoc document;
  ImportRun run = ImportText(document, std::string(reinterpret_cast<const char*>(data), size), "fuzz.wrl");
  delete run.group;
  return 0;
}
