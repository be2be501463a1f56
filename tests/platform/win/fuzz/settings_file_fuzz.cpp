// Feeds arbitrary bytes to the settings file reader, and checks that what it
// reads is written and read back unchanged.
#include "platform/win/settings_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorv::settings;
  std::vector<Key> keys = ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<Key> again = ParseSettingsText(FormatSettingsText(keys));
  if (again.size() != keys.size()) std::abort();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (again[i].path != keys[i].path || again[i].values.size() != keys[i].values.size()) std::abort();
    for (size_t j = 0; j < keys[i].values.size(); ++j) {
      const Value& a = keys[i].values[j];
      const Value& b = again[i].values[j];
      if (a.name != b.name || a.type != b.type || a.data != b.data) std::abort();
    }
  }
  return 0;
}
