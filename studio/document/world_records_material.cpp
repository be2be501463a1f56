// World-file record of a palette material.
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"

// Moves the material's own fields through the archive in a fixed order, m_nOption only above
// version 49, then the node base's record.
void CMaterial::Serialize(CArchive& ar) {
  Xfer(ar, m_dAmbientIntensity);
  Xfer(ar, m_dShininess);
  Xfer(ar, m_dTransparency);
  XferDoubles(ar, m_DiffuseColor, 3);
  XferDoubles(ar, m_EmissiveColor, 3);
  XferDoubles(ar, m_SpecularColor, 3);
  if (RecordVersion(ar) > 49) Xfer(ar, m_nOption);
  CNode__::Serialize(ar);
}
