// Fuzz target: a scene of grouping nodes and leaf nodes built from the input
// (subtypes, nesting, DEF names, Anchor texts, Shapes with their appearance,
// textures and urls, sensors, viewpoints, backgrounds, inlines, metadata,
// world title and info, head metadata, animations with keys and behaviour
// entries of animations and sensors), exported as X3D XML and classic; the
// XML must parse as well-formed.
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// Turns a byte string into a scene, exports it as XML and as classic text, and aborts when libxml2
// cannot parse the XML. Reader hands out the bytes in order and gives zeros once they run out, so
// the counts taken from it fall to 0 at the end. MakeGeometry and the entry point derive their
// choices from these bytes by remainder or mask. Nodes made so far stay in two lists, groups and
// leaves, from which later bytes pick parents and targets.
struct Reader {
  const std::uint8_t* data;
  size_t size;
  size_t at = 0;
  int Byte() { return at < size ? data[at++] : 0; }
  CString Text() {
    int n = Byte() % 24;
    std::string s;
    for (int i = 0; i < n && at < size; ++i) s += char(data[at++]);
    return CString(s);
  }
};

// A Box, or a face set whose indices may name points, texture points,
// colours or normals it lacks.
CNode__* MakeGeometry(Reader& in) {
  if (!(in.Byte() & 1)) return new CBox;
  auto* faces = new CFaces;
  // Up to 8 tuples with values from -8 to 7.9375, since (255 - 128) / 16 is 7.9375; a count of 0
  // leaves the array null.
  auto fill = [&in](double*& values, std::int32_t& count, int width) {
    count = in.Byte() % 9;
    values = count ? new double[static_cast<size_t>(count) * width] : nullptr;
    for (int i = 0; i < count * width; ++i) values[i] = (in.Byte() - 128) / 16.0;
  };
  // Up to 24 indices from -2 to 11: -1 ends a face, and with at most 8 points the indices 8 to 11
  // lie past the end.
  auto indices = [&in](std::int32_t*& list, std::int32_t& count) {
    count = in.Byte() % 25;
    list = count ? new std::int32_t[static_cast<size_t>(count)] : nullptr;
    for (int i = 0; i < count; ++i) list[i] = in.Byte() % 14 - 2;
  };
  fill(faces->m_points, faces->m_pointCount, 3);
  indices(faces->m_coordIndex, faces->m_coordIndexCount);
  fill(faces->m_texCoords, faces->m_texCoordCount, 2);
  indices(faces->m_texCoordIndex, faces->m_texCoordIndexCount);
  fill(faces->m_colors, faces->m_colorCount, 3);
  indices(faces->m_colorIndex, faces->m_colorIndexCount);
  fill(faces->m_normals, faces->m_normalCount, 3);
  indices(faces->m_normalIndex, faces->m_normalIndexCount);
  faces->m_shading = in.Byte() % 3;
  return faces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // A static is initialised once per process, so the application, the silent message handler and
  // the parser serve the whole run. Batch mode keeps the time of the export out of the head.
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_bBatch = 1;
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    xmlInitParser();
    return a;
  }();
  (void)app;
  Reader in{data, size};
  CVrmlDoc doc;
  doc.OnNewDocument();
  doc.m_Export.m_bCompress = 0;
  doc.m_strWorldTitle = in.Text();
  doc.m_strWorldInfo = in.Text();
  doc.m_HeaderMetadata.AddTail(in.Text());
  doc.m_HeaderMetadata.AddTail(in.Text());
  // Starts with the ground group, so a remainder by the list's size never divides by zero.
  std::vector<CGroup*> groups{doc.GetGroundGroup()};
  // The leaf nodes made so far: the targets of behaviour entries.
  std::vector<CNode__*> leaves;
  // Adds 0 to 3 entries. The target is a group when the byte divides by 3 or no leaf exists yet,
  // otherwise a leaf: with 2 leaves, 7 picks leaf 1. The node being built is not in leaves yet, so
  // it cannot become its own target.
  auto addEntries = [&](CObList& entries) {
    for (int i = in.Byte() % 4; i > 0; --i) {
      auto* entry = new CTrigger;
      size_t pick = static_cast<size_t>(in.Byte());
      entry->m_pTarget = pick % 3 == 0 || leaves.empty() ? static_cast<CNode__*>(groups[pick % groups.size()])
                                                         : leaves[pick % leaves.size()];
      entry->m_nAction = in.Byte() % 11 - 1;
      entry->m_nEvent = in.Byte() % 10 - 1;
      entries.AddTail(entry);
    }
  };
  auto* material = dynamic_cast<CMaterial*>(doc.GetMaterialAt(0));
  // A url that is not the studio's raw "#JN_" marker, which is written as it
  // stands.
  auto url = [&in] {
    CString text = in.Text();
    return text.Left(4) == "#JN_" ? "x" + text : text;
  };
  // A node takes at least one byte, so the loop ends with the input, or after 64 nodes.
  for (int count = 0; in.at < in.size && count < 64; ++count) {
    int kind = in.Byte();
    // Both bits set means a leaf, which holds for a quarter of the byte values; the rest make
    // groups.
    if ((kind & 0x30) == 0x30) {
      CNode__* leaf = nullptr;
      switch (in.Byte() % 7) {
        case 0: {
          auto* appearance = new CAppearance(in.Byte() & 1 ? material : nullptr);
          auto* shape = new CShape(MakeGeometry(in), appearance);
          // Each round adds one texture and one transform, which keeps the two lists the same
          // length.
          for (int layer = in.Byte() % 4; layer > 0; --layer) {
            auto* texture = new CImageTexture;
            texture->m_strUrls[0] = url();
            texture->m_strDefName = in.Text();
            texture->m_nTextureFlags = in.Byte();
            texture->m_nLayerMode = in.Byte() % 22;
            texture->m_nTexGenMode = in.Byte() % 3;
            texture->m_nEnvMapForm = in.Byte() % 3;
            texture->MovieSound().m_bMovieSound = in.Byte() & 1;
            texture->SetParent(appearance);
            appearance->m_Textures.AddTail(texture);
            auto* transform = new CTextureTransform;
            transform->m_dRotation = in.Byte() / 32.0;
            transform->SetParent(appearance);
            appearance->m_TextureTransforms.AddTail(transform);
          }
          shape->m_nFlags = in.Byte() & kNodeFlagWireframe;
          leaf = shape;
          break;
        }
        case 1: {
          auto* sensor = new CSensor;
          sensor->m_nSensorType = in.Byte() % 8;
          sensor->m_nKeyIndex = in.Byte() % 60;
          sensor->m_bFirstLimit = in.Byte() & 1;
          sensor->m_strDescription = in.Text();
          addEntries(sensor->m_Triggers);
          leaf = sensor;
          break;
        }
        case 2: {
          auto* viewpoint = new CViewPoint;
          viewpoint->m_strDescription = in.Text();
          leaf = viewpoint;
          break;
        }
        case 3: {
          auto* background = new CBackG;
          // The right side of an assignment is evaluated first, so the url's bytes come before the
          // byte that picks the face.
          background->m_strFaceUrls[in.Byte() % 6] = url();
          for (int i = in.Byte() % 3; i > 0; --i) background->m_SkyColors.AddTail(new CBackGData(in.Byte(), in.Byte() / 80.0));
          leaf = background;
          break;
        }
        case 4: {
          auto* inlined = new CInLine;
          inlined->m_strUrl = url();
          for (int i = in.Byte() % 7; i > 0; --i) inlined->m_Imports.AddTail(in.Text());
          leaf = inlined;
          break;
        }
        case 5: {
          auto* animation = new CTProc;
          // From -2 to 29.875, so zero and negative durations reach the export too.
          animation->m_dDuration = (in.Byte() - 16) / 8.0;
          animation->m_bAutoStart = in.Byte() & 1;
          animation->m_bEaseInOut = in.Byte() & 1;
          animation->m_bNamePrefix = in.Byte() & 1;
          for (int n = in.Byte() % 3; n > 0; --n) {
            auto* record = new CNodeKeyData;
            size_t pick = static_cast<size_t>(in.Byte());
            record->m_pNode = pick % 2 || leaves.empty() ? static_cast<CNode__*>(groups[pick % groups.size()])
                                                         : leaves[pick % leaves.size()];
            // Reaches 16575, enough to set bit 12, which brings velocities into a spline.
            record->m_nInterpolation = in.Byte() * 64 + in.Byte();
            for (int k = in.Byte() % 5; k > 0; --k) {
              auto* key = new CKeyData;
              // Times lie from 0 to 1 but come unsorted and may repeat.
              key->m_dTime = in.Byte() / 255.0;
              for (double& v : key->m_Translation) v = (in.Byte() - 128) / 16.0;
              key->m_Rotation[3] = in.Byte() / 32.0;
              key->m_Scale[in.Byte() % 3] = in.Byte() / 64.0;
              key->m_KeyValues[in.Byte() % 5] = in.Byte() / 64.0;
              record->m_Keys.AddTail(key);
            }
            animation->m_NodeKeys.AddTail(record);
          }
          addEntries(animation->m_Triggers);
          leaf = animation;
          break;
        }
        default: {
          auto* sound = new CSound;
          sound->m_strUrl = url();
          auto* metadata = new CMetadata;
          metadata->m_nMetadataType = in.Byte() % 4;
          metadata->m_strStringValue = in.Text();
          metadata->m_strName = in.Text();
          sound->SetMetadata(metadata);
          leaf = sound;
          break;
        }
      }
      leaf->m_strDefName = in.Text();
      groups[static_cast<size_t>(in.Byte()) % groups.size()]->AddChild(leaf);
      leaves.push_back(leaf);
      continue;
    }
    auto* g = new CGroup;
    // The byte that chose the branch also gives the subtype, 0 to 16, and through its top two bits
    // the hide and collide settings.
    g->m_nSubtype = kind % 17;
    g->m_strDefName = in.Text();
    g->m_nOptions = static_cast<std::uint32_t>(in.Byte()) & 0x25u;
    g->m_nHideOnExport = kind & 0x80 ? 1 : 0;
    g->m_nCollide = kind & 0x40 ? 1 : 0;
    if (g->m_nSubtype == kGroupAnchor) {
      g->m_strUrl = in.Text();
      g->m_strDescription = in.Text();
      g->Extra().m_strParameter = in.Text();
    }
    g->Extra().m_strCADName = in.Text();
    g->m_Scale[2] = in.Byte() / 16.0;
    CGroup* parent = groups[static_cast<size_t>(in.Byte()) % groups.size()];
    // The new group is not in the list yet, so it cannot name itself.
    if (in.Byte() & 1) g->m_pUseTarget = groups[static_cast<size_t>(in.Byte()) % groups.size()];
    // The ground group contains the new node, so a USE of it would contain itself.
    if (g->m_pUseTarget == doc.GetGroundGroup()) g->m_pUseTarget = nullptr;
    parent->AddChild(g);
    groups.push_back(g);
  }
  std::string folder = ZorvPrivateTempFolder();
  // The process number keeps parallel fuzzing processes off each other's file.
  std::string path = folder + "fuzz_export_" + std::to_string(::getpid()) + ".x3d";
  doc.ExportScene(path.c_str(), 0xA2 | (in.Byte() & 0x101), nullptr);
  // No validation is asked for, and NONET keeps the parser from fetching the DTD. A missing file
  // gives null as well, so an export that leaves no file also ends in the abort.
  xmlDocPtr parsed = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!parsed) std::abort();  // the export wrote text that is not well-formed XML
  xmlFreeDoc(parsed);
  std::remove(path.c_str());
  std::string classic = folder + "fuzz_export_" + std::to_string(::getpid()) + ".x3dv";
  // The classic text is not parsed here; this run only exercises the writer.
  doc.ExportScene(classic.c_str(), 0x92, nullptr);
  std::remove(classic.c_str());
  return 0;
}
