// The classic reader of the Viewpoint body. The node stands in a Transform
// group of its own (its carrier), made by the node statement reader; the
// carrier takes the position and orientation.
#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

using namespace classic;

int CViewPoint::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  CNode__* parent = GetParent();
  CGroup* carrier = parent && parent->IsTransformGroup() ? static_cast<CGroup*>(parent) : nullptr;
  // A Viewpoint without a position stands where X3D puts it: 10 along z.
  double translation[3] = {0, 0, 10};
  double rotation[4] = {0, 0, 1, 0};
  if (carrier) {
    carrier->SetNodeTransform(translation, nullptr, nullptr, nullptr, 0, 1);
    for (int i = 0; i < 4; ++i) rotation[i] = carrier->m_Rotation[i];
  }
  auto finish = [&] {
    if (carrier) carrier->SetNodeTransform(translation, rotation, nullptr, nullptr, 0, 1);
  };
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      finish();
      return 1;
    }
    if (MatchKeyword("fieldOfView", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      const double value = ReadNumber(reader);
      // Values outside the open range leave the field of view as it was.
      if (value > 1e-7 && value < 3.14159255359) m_dFieldOfView = value;
    } else if (MatchKeyword("orientation", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(4, rotation, cursor);
    } else if (MatchKeyword("position", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(3, translation, cursor);
    } else if (MatchKeyword("description", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_strDescription = ReadMFString(cursor, false, nullptr);
    } else if (MatchKeyword("jump", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_bJump = ReadBool(reader);
    } else if (!reader->m_pDocument || !reader->m_pDocument->ReadCommonField(reader, this)) {
      Fail("Unknown parameter in Viewpoint");
    }
  }
  finish();
  return 0;
}
