/*
 * Loads an XML skeleton file into a DOM and turns its segments into a humanoid whose joints are
 * each drawn as a box and a sphere. Parse drives it: LoadDocument must succeed before
 * BuildSkeleton runs, and the document then renames and prepares the finished humanoid. Parameters
 * are read ahead of the segments, because the numbers of a segment may be given as parameter
 * names, which ReadNumbers looks up in the shared map. The token, axis and number helpers are free
 * functions, so the motion import can use them too.
 */
#include "studio/import/vicon_parser.h"

#include <cmath>
#include <cstring>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

IMPLEMENT_DYNCREATE(CViconParser, CObject)

namespace {

// Colours of the file are 0 to 255.
constexpr double kViconColourScale = 0.00392156862745098;
// In scene metres, unlike the file's lengths, so the unit factor is not applied to it.
constexpr double kViconJointRadius = 0.05;
// Also part of how FindOrCreateMaterial recognises a material it may share: one of another
// transparency is not reused.
constexpr double kViconTransparency = 0.4;

// Compares within a tolerance, because the colours are products of a scaling and need not be equal
// to the last bit.
bool SameColour(const double* a, const double* b) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-7) return false;
  return true;
}

// An identity 3x4 matrix moved to the point.
void TranslationMatrix(const double* point, double* matrix) {
  SetIdentityMatrix(matrix);
  // The last three of the twelve values are the translation; the nine before them stay the
  // identity rotation.
  for (int i = 0; i < 3; ++i) matrix[9 + i] = point[i];
}

}  // namespace

CString ReadSeparatedToken(const char*& cursor) {
  const char* start = cursor;
  while (*cursor && !IsSeparator(*cursor)) ++cursor;
  CString token(start, static_cast<int>(cursor - start));
  // Runs of separators collapse here, so "1,,2" gives the two tokens 1 and 2. Separators ahead of
  // the first token are the caller's to skip; otherwise that token comes out empty.
  SkipSeparators(cursor);
  return token;
}

CString GetDomNodeName(IXMLDOMNode* node) { return GetNodeName(node); }

void ScaleAndReorderAxes(int n, double* values, double factor) {
  for (int i = 0; i + 2 < n; i += 3) {
    // All three are read before any is written, since the group is turned in place. With factor
    // 0.001, (100, 200, 300) becomes (0.2, 0.3, 0.1).
    const double a = values[i] * factor, b = values[i + 1] * factor, c = values[i + 2] * factor;
    values[i] = b;
    values[i + 1] = c;
    values[i + 2] = a;
  }
  // A group cut short is only scaled.
  for (int i = n - n % 3; i < n; ++i) values[i] *= factor;
}

double ViconNumber(const CString& token) {
  const char* text = token.GetString();
  const double value = ReadNumberToken(text, text + token.GetLength());
  // One infinite or NaN value would spread through every matrix computed from it.
  return std::isfinite(value) ? value : 0.0;
}

CViconParser::CViconParser(CVrmlDoc* document, const char* path)
    : m_strPath(path ? path : ""), m_pDocument(document) {}

CViconParser::~CViconParser() {
  SafeRelease(m_pDomDocument);
  m_Parameters.RemoveAll();
}

bool CViconParser::Parse() {
  if (m_pDocument) m_pDocument->BeginWaitCursor();
  const bool built = LoadDocument() && BuildSkeleton();
  if (m_pResultNode && m_pDocument) {
    // The humanoid holds the result: its joints take the humanoid's name
    // prefix, and it is prepared as every imported humanoid is.
    CNode__* humanoid = m_pResultNode->GetParent() ? m_pResultNode->GetParent() : m_pResultNode;
    m_pDocument->RenameHAnimNodes(humanoid);
    m_pDocument->PrepareImportedHumanoids(humanoid);
  }
  if (m_pDocument) m_pDocument->EndWaitCursor();
  return built;
}

bool CViconParser::LoadDocument() {
  // Drops the DOM of an earlier call, so loading again does not leak it.
  SafeRelease(m_pDomDocument);
  if (CreateXMLDOMDocument(&m_pDomDocument) != S_OK || !m_pDomDocument) {
    AfxMessageBox("Failed to CoCreate an instance of an XML DOM\r\nPlease Reinstall Zorv Studio");
    return false;
  }
  // Loading must be synchronous: the result flag and the parse error are read right after load
  // returns.
  if (m_pDomDocument->put_async(VARIANT_FALSE) != S_OK) {
    AfxMessageBox("Failed to set async property");
    return false;
  }
  if (m_pDomDocument->put_validateOnParse(m_bValidateOnParse ? VARIANT_TRUE : VARIANT_FALSE) != S_OK) {
    AfxMessageBox("Failed to set validateOnParse");
    return false;
  }
  if (m_pDomDocument->put_resolveExternals(VARIANT_TRUE) != S_OK) {
    AfxMessageBox("Failed to Set resolving externals");
    return false;
  }
  // No stand-in DTD: a skeleton file reads nothing but itself.
  VARIANT_BOOL ok = VARIANT_FALSE;
  m_pDomDocument->load(m_strPath.GetString(), &ok);
  // The flag decides, not the return value of load. If no parse error can be fetched, the reason
  // stays empty and the message still names the file.
  if (ok != VARIANT_TRUE) {
    std::string reason;
    IXMLDOMParseError* error = nullptr;
    if (m_pDomDocument->get_parseError(&error) == S_OK && error) {
      error->get_reason(&reason);
      error->Release();
    }
    CString message;
    message.Format("Failed to load %s\n%s", m_strPath.GetString(), reason.c_str());
    AfxMessageBox(message);
    return false;
  }
  return true;
}

bool CViconParser::BuildSkeleton() {
  if (!m_pDomDocument) return false;
  IXMLDOMNode* root = nullptr;
  if (m_pDomDocument->get_documentElement(&root) != S_OK || !root) return false;

  double identity[12];
  SetIdentityMatrix(identity);
  // The group is made without a parent and handed to the humanoid as its child; Parse later
  // reaches the humanoid through the group's parent.
  auto* group = new CGroup(identity, nullptr, nullptr);
  new CHAnimHumanoid(identity, nullptr, group);
  CString name;
  FileNameFromPath(name, m_strPath);
  // Only the last extension goes: "walk.01.vsk" gives "Import_walk.01".
  const int dot = name.ReverseFind('.');
  if (dot >= 0) name = name.Left(dot);
  group->SetDefName("Import_" + name);
  m_pResultNode = group;

  IXMLDOMNode* parameters = nullptr;
  IXMLDOMNode* skeleton = nullptr;
  // A file without both sections still succeeds, with an empty group. FindSections may have filled
  // one slot even when it returns false, so both are released below in either case.
  if (FindSections(root, &parameters, &skeleton)) {
    ReadParameters(parameters);
    ReadSegments(skeleton, group);
  }
  SafeRelease(parameters);
  SafeRelease(skeleton);
  root->Release();
  return true;
}

bool CViconParser::FindSections(IXMLDOMNode* root, IXMLDOMNode** parameters, IXMLDOMNode** skeleton) {
  *parameters = *skeleton = nullptr;
  if (GetDomNodeName(root) != "KinematicModel") return false;
  ForEachChild(root, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    const CString name = GetDomNodeName(child);
    IXMLDOMNode** slot = name == "Parameters" ? parameters : name == "Skeleton" ? skeleton : nullptr;
    if (slot) {
      // The slot outlives the callback and so takes its own reference. Releasing the earlier one
      // first lets the last section of a name win without a leak.
      SafeRelease(*slot);
      child->AddRef();
      *slot = child;
    }
    return true;
  });
  return *parameters && *skeleton;
}

void CViconParser::ReadParameters(IXMLDOMNode* parameters) {
  ForEachChild(parameters, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT || GetDomNodeName(child) != "Parameter") return true;
    AttributeMap attributes(child);
    const CString name = GetAttributeText(attributes.map, "NAME");
    const CString value = GetAttributeText(attributes.map, "VALUE");
    // A parameter with an empty value is not stored, so a token naming it is later read as a plain
    // number.
    if (!name.IsEmpty() && !value.IsEmpty()) m_Parameters.SetAt(name, value);
    return true;
  });
}

int CViconParser::ReadNumbers(const char* text, double* values, int count) {
  const char* cursor = text ? text : "";
  SkipSeparators(cursor);
  for (int i = 0; i < count; ++i) {
    const CString token = ReadSeparatedToken(cursor);
    // The text ran out, so the caller's default stands: "10 20" read into a zeroed position gives
    // 10, 20, 0.
    if (token.IsEmpty()) continue;
    const bool negated = token[0] == '-';
    CString value;
    // Parameters come before numbers. With a parameter Len of 400, "-Len" gives -400; "-12.5"
    // looks up "12.5", finds nothing and is read whole as a number. A parameter's own value is
    // read as a number and not looked up again.
    if (m_Parameters.Lookup(negated ? token.Mid(1) : token, value))
      values[i] = negated ? -ViconNumber(value) : ViconNumber(value);
    else
      values[i] = ViconNumber(token);
  }
  return count;
}

void CViconParser::ReadSegments(IXMLDOMNode* element, CNode__* parent) {
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    const CString name = GetDomNodeName(child);
    // Joint elements ("JointFree", "JointBall" ...) build nothing; what
    // they hold hangs below the same parent.
    CNode__* below = name == "Segment" ? BuildSegment(child, parent) : parent;
    // Children of a Segment go below the inner group that BuildSegment returned. The recursion is
    // as deep as the file's nesting.
    ReadSegments(child, below);
    return true;
  });
}

CNode__* CViconParser::BuildSegment(IXMLDOMNode* segment, CNode__* parent) {
  AttributeMap attributes(segment);
  const CString name = GetAttributeText(attributes.map, "NAME");
  double position[3] = {0, 0, 0};
  double bounds[6] = {-100, -100, -100, 100, 100, 100};
  // An unset colour is white.
  double colour[3] = {255, 255, 255};
  ReadNumbers(GetAttributeText(attributes.map, "POSITION"), position, 3);
  ReadNumbers(GetAttributeText(attributes.map, "BOUNDS"), bounds, 6);
  ReadNumbers(GetAttributeText(attributes.map, "RGB"), colour, 3);
  // Scaling comes after reading because the defaults are in file units too: bounds of -100 to 100
  // end as a box 0.2 wide.
  ScaleAndReorderAxes(3, position, m_dUnitFactor);
  ScaleAndReorderAxes(6, bounds, m_dUnitFactor);
  // Materials hold colours of 0 to 1.
  for (double& c : colour) c = std::fmin(1.0, std::fmax(0.0, c * kViconColourScale));

  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, nullptr, nullptr);
  auto* joint = new CHAnimJoint(identity, parent, inner);
  joint->SetName(name);
  // Joint centres are absolute: the offset from the joint above.
  double centre[3] = {position[0], position[1], position[2]};
  if (CGroup* above = parent ? parent->FindTransform() : nullptr)
    for (int i = 0; i < 3; ++i) centre[i] += above->m_Center[i];
  joint->SetNodeTransform(nullptr, nullptr, centre, nullptr, 0, 1);

  auto* hanimSegment = new CHAnimSegment();
  hanimSegment->SetName("Seg_" + name);
  new CGroup(identity, inner, hanimSegment);

  // The box spans the bounds around the joint, the sphere marks the joint.
  double size[3], matrix[12], middle[3];
  for (int i = 0; i < 3; ++i) {
    // The absolute value allows bounds given in reverse order. Bounds of -0.1 and 0.3 around a
    // centre at 1.4 give size 0.4 and middle 1.5.
    size[i] = std::fabs(bounds[3 + i] - bounds[i]);
    middle[i] = (bounds[i] + bounds[3 + i]) * 0.5 + centre[i];
  }
  TranslationMatrix(middle, matrix);
  // Without a document the joints and segments are still built, only without their shapes.
  CGroup* box = m_pDocument ? m_pDocument->CreateBox(size, hanimSegment, matrix) : nullptr;
  if (auto* shape = box ? dynamic_cast<CShape*>(box->m_pLinkedNode) : nullptr; shape && shape->m_pAppearance)
    shape->m_pAppearance->SetMaterial(FindOrCreateMaterial(colour));
  TranslationMatrix(centre, matrix);
  if (m_pDocument) m_pDocument->CreateSphere(kViconJointRadius, hanimSegment, matrix);
  return inner;
}

// Segments of one colour share a material. The document is not tested for null, because a caller
// gets here only with a box, and a box needs a document.
CNode__* CViconParser::FindOrCreateMaterial(const double* colour) {
  CObList& palette = m_pDocument->m_Materials;
  for (POSITION pos = palette.GetHeadPosition(); pos;) {
    auto* material = dynamic_cast<CMaterial*>(palette.GetNext(pos));
    if (material && std::strncmp(material->m_strDefName.GetString(), "MoCap", 5) == 0 &&
        std::fabs(material->m_dTransparency - kViconTransparency) <= 1e-7 &&
        SameColour(material->m_DiffuseColor, colour))
      return material;
  }
  CString name;
  // The number is the palette's size before the addition: in a palette of four materials the new
  // one is MoCapMat_4.
  name.Format("MoCapMat_%d", static_cast<int>(palette.GetCount()));
  const double transparency = kViconTransparency;
  auto* material = new CMaterial(name, nullptr, colour, nullptr, nullptr, nullptr, &transparency, nullptr);
  palette.AddTail(material);
  m_pDocument->RecordNodeCreate(material);
  return material;
}
