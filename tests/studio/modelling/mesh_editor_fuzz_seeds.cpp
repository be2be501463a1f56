// mesh_editor_fuzz_seeds DIR: writes the seeds of fuzz_mesh_editor_sections,
// one file per section as the fixture stores it (its selector byte first).
// The seeds in the source tree were made by it; run it again when a stored
// form changes.
#include <cstdio>
#include <string>

#include "mesh_editor_fuzz_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mesh_editor_fuzz_seeds DIR\n");
    return 2;
  }
  FuzzMesh mesh;
  const char* names[] = {"positions", "texcoords", "state", "full", "clipboard"};
  for (int section = 7; section <= 11; ++section) {
    std::vector<BYTE> bytes = mesh.Store(section);
    const std::string path = std::string(argv[1]) + "/" + names[section - 7];
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    const unsigned char selector = static_cast<unsigned char>(section - 7);
    std::fwrite(&selector, 1, 1, out);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return 0;
}
