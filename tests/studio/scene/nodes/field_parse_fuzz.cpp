// Fuzzes the field-value parsers: the first byte picks a field type, the rest
// is parsed both from a cursor and as a whole text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "studio/import/text_cursor.h"
#include "studio/scene/field_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* type = GetFieldTypeName(data[0] % 31);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // the readers work on NUL-terminated text
  std::unique_ptr<CField> field(CreateFieldByType("f", type, 3, text.c_str()));
  std::string buffer = text;
  char* cursor = buffer.data();
  try {
    field->ParseValue(cursor);
  } catch (CImportError&) {
  }
  if (cursor < buffer.data() || cursor > buffer.data() + buffer.size()) __builtin_trap();
  CString out;
  field->FormatValue(out, false, nullptr);
  field->FormatValue(out, true, "  ");
  try {
    char* again = buffer.data();
    ReadMFString(again, (data[0] & 1) != 0, nullptr);
  } catch (CImportError&) {
  }
  return 0;
}
