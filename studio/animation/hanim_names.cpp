/*
 * Reads two name lists from text files into static storage on first use and hands out pointers to
 * them. The lists stay owned here, so callers only read them.
 */
#include "studio/animation/hanim_names.h"

#include <cstdio>
#include <cstring>

#include "studio/shell/studio_app.h"

namespace {

void ReadHAnimNames(const CString& path, CStringList& names) {
  FILE* file = std::fopen(path.GetString(), "r");
  if (!file) return;
  // A line longer than 199 characters arrives in pieces, each added as its own name.
  char line[200];
  while (std::fgets(line, sizeof line, file)) {
    CString name(line);
    name.Trim();
    if (!name.IsEmpty()) names.AddTail(name);
  }
  std::fclose(file);
}

}  // namespace

void GetHAnimNameLists(CVrmlDoc*, const CStringList** joints, const CStringList** segments) {
  static CStringList jointNames, segmentNames;
  static bool read = false;
  if (!read) {
    // Set before reading, so a missing file is not tried again.
    read = true;
    const CStudioApp* app = CStudioApp::Get();
    const CString folder = app ? app->m_installDir : CString();
    ReadHAnimNames(folder + "stf/segments.txt", segmentNames);
    ReadHAnimNames(folder + "stf/joints.txt", jointNames);
  }
  if (joints) *joints = &jointNames;
  if (segments) *segments = &segmentNames;
}
