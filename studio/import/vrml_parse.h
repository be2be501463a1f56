// The state of one classic-encoding import and the reader-level primitives
// that every node reader is built from. One CVrmlParse lives on the import
// driver's stack for one file; readers take it by pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "studio/import/text_cursor.h"

class CNode__;
class CGroup;
class CVrmlDoc;
class CGenericNode;
class CHAnimJoint;
class CTProc;

// One DEF scope: DEF names as written in the file, to nodes. A large world
// has one entry per DEF name and may look few of them up: a DEF only
// appends an entry (its name's characters go to a pool that is given back in
// a few large pieces when the scope ends), and a look-up first takes the
// entries made since the last one into an open-addressed index of slots,
// in the order they came, so a later DEF of a name wins.
class CVrmlParseScope {
 public:
  // The node of a name (replacing an earlier one of the same name).
  void Set(std::string_view name, CNode__* node);
  // The node of a name; null when the scope does not have it.
  CNode__* Find(std::string_view name);
  // Forgets every name whose node the test accepts.
  template <typename Test>
  void ForgetIf(Test test) {
    // An entry stays, without a node: for its name the latest entry counts,
    // and the one forgotten is the one a look-up would give.
    for (Entry& entry : m_Entries)
      if (entry.node && test(entry.node)) entry.node = nullptr;
  }

 private:
  struct Entry {
    const char* key;
    std::uint32_t length;
    std::uint32_t hash;
    CNode__* node;  // null for a forgotten name
  };
  // The slot of a name's latest indexed entry, or the empty slot where it
  // would go.
  std::size_t Probe(std::string_view name, std::uint32_t hash) const;
  // Takes the entries made since the last look-up into the index.
  void CatchUp();
  void Grow();

  std::pmr::monotonic_buffer_resource m_NamePool;
  std::vector<Entry> m_Entries;
  // Entry number + 1 per slot, 0 for an empty one; at most half are taken.
  std::vector<std::uint32_t> m_Slots;
  std::size_t m_nIndexed = 0;  // entries taken into the index
  std::size_t m_nNames = 0;    // distinct names in the index
};

// Shows a progress text in the please-wait window; installed by the window
// layer. Null (and while quiet) nothing is shown.
using ProgressTextFunc = void (*)(void* window, const char* text);
extern ProgressTextFunc g_pfnSetProgressWindowText;
// Opens the modeless please-wait window with its title (null when none can
// be shown) and destroys it; installed by the window layer. Without them an
// import shows no window and makes no pauses.
using PleaseWaitOpenFunc = void* (*)(const char* title);
using PleaseWaitCloseFunc = void (*)(void* window);
extern PleaseWaitOpenFunc g_pfnOpenPleaseWaitWindow;
extern PleaseWaitCloseFunc g_pfnClosePleaseWaitWindow;

// The name of the field being read, for IS connections and the readers that
// ask which of two keywords matched. A keyword matched by MatchKeyword is a
// literal or an entry of a static table and is kept by pointer: fields are
// matched many times more often than their name is read. Any other name is
// copied.
class CFieldNameSlot {
 public:
  void SetKeyword(const char* keyword) { m_pKeyword = keyword; }
  CFieldNameSlot& operator=(const char* name) {
    m_strName = name;
    m_pKeyword = nullptr;
    return *this;
  }
  CFieldNameSlot& operator=(const CString& name) {
    m_strName = name;
    m_pKeyword = nullptr;
    return *this;
  }
  const char* GetString() const { return m_pKeyword ? m_pKeyword : m_strName.GetString(); }
  operator CString() const { return CString(GetString()); }
  bool operator==(const char* text) const { return std::strcmp(GetString(), text) == 0; }

 private:
  const char* m_pKeyword = nullptr;
  CString m_strName;
};

class CVrmlParse {
 public:
  CVrmlParse();
  ~CVrmlParse();
  CVrmlParse(const CVrmlParse&) = delete;
  CVrmlParse& operator=(const CVrmlParse&) = delete;

  // ConsumeChar on the reader's cursor.
  int ConsumeChar(char c) { return ::ConsumeChar(c, m_pCursor); }

  // Enters a new empty DEF scope; LeaveScope discards the innermost one.
  void EnterScope();
  void LeaveScope();

  CString m_strFolder;
  CObList m_Materials{10};
  char* m_pText = nullptr;
  char* m_pCursor = nullptr;
  void* m_pProgressWindow = nullptr;
  CGroup* m_pImportGroup = nullptr;
  int m_nMaterialCounter = 0;
  int m_nLastPercent = -1;
  int m_nTextLength = 0;
  CString m_strLog;
  int m_nLogCount = 0;
  CVrmlDoc* m_pDocument = nullptr;
  int m_nLightType = -1;
  int m_nSensorType = -1;
  int m_nGroupSubtype = -1;
  char* m_pLastCoordIndex = nullptr;
  char* m_pLastTexCoordIndex = nullptr;
  bool m_bGenericMode = false;
  // Set by the Inline reader.
  int m_bInlineSeen = 0;
  // The skin of a script-driven character (skin_rebuild.h): its bind-pose
  // points until the face set "PointList" takes them, then the points as
  // the file wrote them; owned (new[]) until the humanoid takes them.
  double* m_pSkinPoints = nullptr;
  int m_nSkinPointCount = 0;  // points in m_pSkinPoints
  CNode__* m_pSkinFaceSet = nullptr;
  // The joint of number 0 of the rebuilt skeleton, and per joint number the
  // vertex range (first, end) it drives.
  CHAnimJoint* m_pRootJoint = nullptr;
  std::vector<int> m_JointRanges;
  // Every joint the rebuild made, owned here until the humanoid takes the
  // skeleton; joints left without a parent are deleted with the context.
  std::vector<CHAnimJoint*> m_SkinJoints;
  // The humanoid's joints in walk order (not owned).
  CObList m_JointList{10};
  // The skin script's functions "pos_..." and "rot_..." to joint numbers.
  std::map<std::string, int> m_ScriptFunctions;
  bool m_bSkinFound = false;
  // Generic TimeSensors read outside PROTO bodies, by DEF name.
  std::map<std::string, CNode__*> m_TimeSensors;
  // No classic reader sets it; kept for the walk terminator.
  CTProc* m_pWalkAnimation = nullptr;
  CNode__* m_pProtoBody = nullptr;  // non-null while a PROTO body is read
  // "PROTO: <name>: ", "EXTERNPROTO: <name>: " or "Script: <DEF>: ", for the
  // texts of declaration errors.
  CString m_strDeclarationLabel;
  CFieldNameSlot m_strFieldName;
  CNode__* m_pCurrentGeometry = nullptr;
  // Set by a mesh geometry's property reader that met a node it has no
  // place for (a ColorRGBA, a CoordinateDouble ...): the geometry's reader
  // then reports it unread, and the Shape is read again as a generic node.
  bool m_bGeometryUnread = false;
  std::map<std::string, CNode__*> m_ProtoNames;
  std::vector<std::unique_ptr<CVrmlParseScope>> m_Scopes;
  CVrmlParseScope* m_pScope = nullptr;
  CObList m_Routes{10};
  CObList m_Deferred{10};
  CObList m_Animations{10};
  // Node-holding values of fields given twice (CField, owned): kept until the
  // import has dropped the references to their nodes.
  CObList m_SetAside{10};
  // What the read made that a pass after it looks for; a pass finds nothing
  // to do in a tree without its kind of node, so the driver leaves it out.
  // An H-Anim node was made.
  bool m_bHAnimRead = false;
  // A plain (not transforming) group was made.
  bool m_bPlainGroupRead = false;
  // A DEF name looked up stood for a material (a USE or ROUTE may hold it).
  bool m_bMaterialNamed = false;
  // Depth of node lists being read; a deeper nesting than kMaxDepth is
  // refused rather than risking the stack.
  int m_nDepth = 0;
  static constexpr int kMaxDepth = 1000;
};

// Reader-level primitives.
// Takes the keyword at the cursor with the separators after it. Most tries
// fail on the first character, which is checked here before the call.
bool MatchKeywordWhole(const char* keyword, CVrmlParse* reader);
inline bool MatchKeyword(const char* keyword, CVrmlParse* reader) {
  if (keyword[0] && reader->m_pCursor[0] != keyword[0]) return false;
  return MatchKeywordWhole(keyword, reader);
}
int MatchFieldKeyword(const char* keyword, const char* opening, CVrmlParse* reader, int* flag);
void ReadInts(int count, int* destination, CVrmlParse* reader);
int ReadBool(CVrmlParse* reader);
double* ReadMFDoubleList(int& count, char*& cursor);
int* ReadMFIntList(int& count, CVrmlParse* reader);
int* ReadMFBoolList(int& count, CVrmlParse* reader);
bool ReadIsConnection(CVrmlParse* reader, CNode__* node, const char* nodeField);
bool ReadUseReference(CVrmlParse* reader, CNode__* holder);
int SkipFieldValue(char*& cursor);
// The path a "file:" url names: the scheme and an empty or "localhost" host
// dropped, percent escapes decoded, a drive after the root slash kept as a
// drive ("file:///C|/a.jpg" is "C|/a.jpg" before the reader's '|' rule).
CString FileUrlToPath(const CString& url);
void SkipUnknownField(CVrmlParse* reader);
void UpdateParseProgress(CVrmlParse* reader);
void RegisterDefName(const CString& name, CNode__* node, CVrmlParse* reader);
CNode__* LookupDefName(const CString& name, CVrmlParse* reader);
// True when the text at the cursor is the keyword (keyword rule) without
// consuming it. Inline: the readers try many keywords, most of them failing
// at the first character, and a literal keyword's length is then known.
inline bool KeywordAt(const char* text, const char* keyword) {
  if (keyword[0] && text[0] != keyword[0]) return false;
  const size_t n = std::strlen(keyword);
  if (std::strncmp(text, keyword, n) != 0) return false;
  if (n < 2) return true;
  const char next = text[n];
  return IsSeparator(next) || next == '{' || next == '[';
}

// True when the text at the cursor is a field access keyword of a
// declaration (VRML97 or X3D names).
bool IsFieldAccessKeyword(const char* cursor);

class CMetadata;
// Reads the metadata node statement at the cursor for an owner (or as a
// member of a MetadataSet); null for a USE, NULL or a name without a body.
CNode__* ReadMetadataNode(CVrmlParse* reader, CNode__* owner, CMetadata* set);

// The value of a field of the given X3D type at the cursor as text (a
// string's text, a string list's quoted strings, else the value's words);
// the cursor ends past the value and its separators. Not for node types.
CString ReadValueText(const CString& type, CVrmlParse* reader);

// Node lists and the fallback field reader.
void ReadNodeList(CVrmlParse* reader, CNode__* parent, const char* containerField);
// The line number (1-based) of a position in a text whose line starts are
// given (entry k is the offset of line k+1).
int LineNumberOf(const std::vector<int>& lineStarts, int position);

#include <cstdio>
// Reads one line (without its line feed) into a growing buffer; false only
// at the end of the stream when nothing was read.
bool ReadTextLine(char*& line, int& capacity, FILE* stream);
