// Imports the input as the body of one Shape, so that mutations land in the
// geometry, appearance and texture readers and the face validation.
#include <cstdint>
#include <string>

#include "tests/studio/import/geometry_checks.h"
#include "tests/studio/import/import_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  CVrmlDoc document;
  std::string text = "#VRML V2.0 utf8\nShape {\n";
  text.append(reinterpret_cast<const char*>(data), size);
  text += "\n}\n";
  ImportRun run = ImportText(document, text, "geometry-fuzz.wrl");
  if (run.group && !geometry_checks::CheckTree(run.group).empty()) __builtin_trap();
  delete run.group;
  return 0;
}
