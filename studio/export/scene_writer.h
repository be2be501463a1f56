// The writer context of one scene export (CSceneWriter): the output stream,
// the encoding, the indentation, the number formats, the stacks of open nodes
// and open multi-valued fields, the DEF-name scopes, the PROTO bookkeeping,
// the lists the end-of-scope passes consume and the message text; and the
// writing primitives, the only routines that print to the export file.
// Every primitive has an X3D XML form and a classic form (X3D classic and
// VRML97 share it), chosen by the writer's xml flag.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "platform/mfc/cmaps.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CField;
class CNode__;
class CVrmlDoc;

// One open node of the writer.
class CWriterNodeRecord : public CObject {
 public:
  CWriterNodeRecord(const CString& typeName, const CString& containerField, int serial, CNode__* node)
      : m_strTypeName(typeName), m_strContainerField(containerField), m_nSerial(serial), m_pNode(node) {}
  ~CWriterNodeRecord() override = default;

  CString m_strTypeName;
  CString m_strContainerField;
  // XML: the ">" that ends the start tag has been written.
  std::int32_t m_bHeadClosed = 0;
  std::int32_t m_nSerial = 0;
  // Null for generated nodes and USE records.
  CNode__* m_pNode = nullptr;
};

// One side of a behaviour entry as exported: the field of the side's node
// and how a value reaches or leaves it.
class CTriggerEndpoint {
 public:
  // Value types.
  enum { kBool = 0, kTime = 1, kInt32 = 2, kVec3f = 3, kRotation = 4 };
  // Modes: 0 a constant or converted value, 1 toggle of an animation, 2
  // toggle of a light, 3 start of an animation, 4 start from its beginning,
  // 5 stop of an animation, 6 an ignored source side, 7 the value passed on
  // as it is.
  enum { kConstant = 0, kAnimationToggle = 1, kLightToggle = 2, kAnimationStart = 3, kAnimationRestart = 4,
         kAnimationStop = 5, kIgnored = 6, kDirect = 7 };
  void Set(const char* field, int type, int mode, int constant = 0) {
    m_strField = field;
    m_nType = type;
    m_nMode = mode;
    m_nConstant = constant;
  }

  CString m_strField;
  std::int32_t m_nType = kBool;
  std::int32_t m_nMode = kConstant;
  std::int32_t m_nConstant = 0;
  // Target side: the node's Transform is addressed instead of the node.
  std::int32_t m_bTransform = 0;
  // Target side: the prefix is the whole node name.
  std::int32_t m_bWholeName = 0;
  // Target side: put in front of the node name (or replacing it), naming a
  // node that the export generated next to the target.
  CString m_strPrefix;
};

// The event-utility node types whose use the writer notes (bit i = entry i).
extern const char* const kEventUtilityTypes[6];

class CSceneWriter : public CObject {
 public:
  explicit CSceneWriter(CVrmlDoc* document);
  ~CSceneWriter() override;
  CSceneWriter(const CSceneWriter&) = delete;
  CSceneWriter& operator=(const CSceneWriter&) = delete;

  // ---- context ----
  CWriterNodeRecord* GetTopNodeRecord() const;
  bool IsFieldIsConnected(const char* fieldName) const;
  void PushDefScope();
  void PopDefScope();
  // True when the innermost scope holds the name already; otherwise records
  // it (false also for an empty name and without a scope).
  bool TestAndRecordDefName(const char* name);
  // Whether the node was written with that DEF name in the innermost scope.
  bool IsDefNameWritten(const char* name, CNode__* node) const;
  // Classic: the name an IMPORT statement of the inline just gave, which the
  // ROUTEs of the scope may name as they name DEF names (a name taken
  // already stays the other node's).
  void RecordImportedName(const char* name, CNode__* inlineNode);
  // XML: the name a DEF name of the innermost scope is written under. Inside
  // a PROTO body a name that the scene or an earlier body uses already is
  // written under another (a body's names are its own, and XML IDs are
  // unique in the whole file); elsewhere and in the classic encodings the
  // name itself.
  CString WrittenDefName(const char* name) const;
  // XML: keeps the DEF names of the scene outside PROTO declarations for the
  // scene, so that no PROTO body writes them.
  void ReserveSceneIds(CNode__* root);
  void MakeIndent();
  void PushNodeRecord(const CString& typeName, const CString& containerField, CNode__* node);
  void PopNodeRecord();
  // True when a USE or node head in this field needs no field name in the
  // classic encodings (the field is multi-valued).
  bool IsListFieldContext(const char* fieldName) const;
  void NoteEventUtilityNode(const char* typeName);

  // ---- node structure; the Begin forms return true when a USE was written ----
  bool WriteNodeBegin(const char* typeName, const char* defName, CNode__* node);
  bool WriteFieldNodeBegin(const char* fieldName, const char* typeName, const char* defName, CNode__* node);
  void WriteNodeEnd();
  void WriteUse(const char* fieldName, const char* typeName, const char* defName);
  void BeginMFField(const char* name, bool holdsNodes);
  void EndMFField();
  void WriteIsConnections();
  void WriteNodeMetadata();
  // XML: ends the innermost open start tag with ">" when it is still open
  // (before a child that is no node record: a USE, a ROUTE).
  void CloseOpenHead();

  // ---- fields ----
  void WriteFloatField(const char* name, double value);
  void WriteBoolField(const char* name, bool value);
  void WriteBoolFieldIfChanged(const char* name, bool value, bool defaultValue);
  void WriteIntField(const char* name, int value);
  void WriteValueField(const char* name, const char* text);
  void WriteRawField(const char* name, const char* text);
  void WriteStringField(const char* name, const char* text, bool keepBlanks);
  void WriteStringFieldText(const char* name, const CString& text, bool keepBlanks);
  // Each element trimmed, unless its blanks are kept (a Text's lines, whose
  // leading spaces are layout).
  void WriteStringListField(const char* name, const CStringList& list, bool keepBlanks = false);
  void WriteStringArrayField(const char* name, const CStringArray& array);
  void WriteTextLinesField(const char* name, const CString& text);
  void WriteFieldObject(const char* name, CField* field);
  void WriteFieldObjectValue(const char* name, CField* field, bool quoted, bool bracketed);
  void WriteFieldValueText(const char* name, const CString& value, bool quoted, bool bracketed);
  void WriteFloatFieldValue(const char* name, double value);
  void WriteBoolFieldValue(const char* name, bool value);

  // ---- interface declarations (lines begin with one blank) ----
  void WriteFieldDecl(const char* type, const char* name, const char* value);
  void WriteIntFieldDecl(const char* type, const char* name, int value);
  void BeginMFFieldDeclValue(const char* type, const char* name);
  void EndMFFieldDeclValue();
  void WriteNodeFieldDeclUse(const char* type, const char* name, const char* defName, const char* nodeType);
  void WriteEventDecl(const char* type, const char* name, bool output);

  // ---- lines and ROUTEs ----
  void WriteLine(const char* text);
  void WriteQuotedLine(const char* text);
  void WriteRoute(const char* statement);

  // ---- behaviour export ----
  // Bit a for every entry of the list that targets the node with action a
  // (0..29); bit 0 for an animation that starts at load; bit 24 when a ROUTE
  // node sends to the node, bit 25 when the node has IS connections.
  int GetIncomingActionMask(CNode__* node, CObList& entries);
  // Bit e for every entry of the node's own list with event e (0..29); bits
  // 24 (a ROUTE node sends from the node) and 25 as above.
  int GetOutgoingEventMask(CNode__* node, CObList& entries);
  // The next generated node name ("Xvert" and the export's counter).
  CString NextGeneratedName();
  // The networks that carry a source value to field F of node N: as a
  // boolean of the wanted polarity, as an integer value, as a time. Each
  // writes its generated nodes at once and queues its ROUTE lines; nothing
  // for a source type it cannot convert.
  void WriteBooleanChain(const char* sourceName, const CTriggerEndpoint& source, const char* targetName,
                         const char* targetField, bool want);
  void WriteIntegerChain(const char* sourceName, const CTriggerEndpoint& source, const char* targetName,
                         const char* targetField, int value);
  void WriteTimeChain(const char* sourceName, const CTriggerEndpoint& source, const char* targetName,
                      const char* targetField);
  // Queues one ROUTE line "ROUTE from.field TO to.field" for the end of the
  // scope.
  void QueueRoute(const char* fromNode, const char* fromField, const char* toNode, const char* toField);
  // One BooleanToggle for each node of the toggle map whose PROTO
  // declaration is the scope (null: the scene).
  void WriteToggleNodes(CNode__* scope);

  // ---- value lists (the caller has opened the field) ----
  void WriteBoolValues(int count, const std::int32_t* values, int perLine);
  void WriteIntValues(int count, const std::int32_t* values, int perLine);
  void WriteFloatValues(int count, const double* values, int perLine, int mode);
  void WriteCrossSectionPoint(const double* points, int index);
  void WriteWrappedCrossSection(const double* points, int count, int wrap);

  // ---- geometry ----
  // The index-line buffer of the index lists: every non-negative index is
  // printed with the offset added, six a line, and a negative one (the end
  // of a face) ends its line.
  void BeginIndexLine(int offset);
  void AddIndex(int index);
  void FlushIndexLine();
  // Whether the geometry must leave the studio as a face set: its Shape is
  // drawn as a wireframe, the document exports all geometry as face sets, or
  // its Shape has an environment-mapped texture (X3D, or VRML97 with the
  // extensions allowed).
  bool MustExportAsFaceSet(CNode__* geometry);
  // The scene geometry that a temporary face set (a mesh, a rebuilt copy) is
  // written for: the written node is recorded under it. Taken by the next
  // face set written.
  CNode__* m_pFaceSetSource = nullptr;

  // ---- number formatting; true when the value is not near zero ----
  bool FormatVec2(CString& out, const double* v, int mode) const;
  bool FormatVec3(CString& out, const double* v, int mode) const;
  bool FormatVector(CString& out, const double* v, int count) const;

  // ---- text preparation of the encoding ----
  // An SFString value: XML entities in XML, backslash escapes in the classic
  // encodings.
  CString EscapeString(const CString& text) const;
  // One element of a string list (MFString): the element's quotes and
  // backslashes escaped, then, in XML, the XML entities.
  CString EscapeListElement(const CString& text) const;

  // ---- leaf nodes, media urls and dependent files ----
  // True when the name was written in the innermost scope for a node of the
  // type (or for a generated node): a node of that name is then a USE. The
  // name is recorded as met either way. A name that another kind of node
  // carries gives no USE (the node is written without the name).
  bool IsRepeatedDefName(const char* name, const char* typeName);
  // Whether a node was written with the name in the innermost scope.
  bool IsNameWritten(const char* name) const;
  // The url field of a media node (MFString): the main url (a relative path
  // as it stands and listed for copying; a URN or other absolute path as its
  // file name, listed as dependent; http unchanged) and, with the flag, the
  // second url.
  void WriteMediaUrlField(const char* url, const char* secondUrl, bool useSecond, const char* fieldName);
  // Add a text to m_DependentFiles or m_CopyFiles unless it is there.
  void AddDependentFile(const char* url);
  void AddCopyFile(const char* name);
  // The name a dependent file gets in the export folder: its file name, with
  // a number added when another file of that name is dependent already.
  CString ClaimDependentName(const CString& source);
  // Copies the dependent files into the export folder (unless a copy there
  // is as new) and lists their names for copying.
  void ProcessDependentFiles();
  // Copies each file of m_CopyFiles from the source folder (the document's)
  // into the folder, overwriting. A name that would write outside the
  // folder is refused with a warning; a failed copy of an existing source
  // is a warning.
  void CopyFilesToFolder(const char* folder);
  // Sets the animated-shape flag: 1 when an animation animates the node
  // (cleared without a node); returns it.
  int PrepareWalk62(CNode__* node);
  // The export's folder and the document's folder (set by the driver).
  CString m_strExportFolder;
  CString m_strSourceFolder;
  // Dependent files by their name in the export folder.
  CMapStringToString m_DependentNames;

  // ---- the end of a scope (the scene or one PROTO body) ----
  // Writes what the behaviour writers collected for the scope (a
  // "ProtoDeclare" node, or null for the scene): start-up TimeSensor,
  // generated networks, the queued ROUTE lines and the scope's ROUTE nodes.
  void WriteScopeTail(CNode__* scope);
  // The start-up TimeSensor "tovin_init" and its ROUTEs, for a non-empty
  // list of "node.startTime" targets.
  void WriteInitTimeSensor(const CStringList& starts);
  void QueueInitRoutes(const CStringList& starts);
  // The EXPORT statements of the nodes below the root that carry the mark.
  void WriteExports(CNode__* root);
  // The EXTERNPROTO of the outside animation PROTO (animation-proto mode).
  void WriteAnimationProtoDeclaration();
  // The fixed texts that wrap an avatar export in its PROTO.
  void WriteAvatarProtoHead();
  void WriteAvatarGestures();
  // The interface ("ProtoInterface") of the declaration of a PROTO name: the
  // "ProtoDeclare", else the "ExternProtoDeclare" of that name; null when none.
  CGenericNode* FindProtoInterface(const CString& name);
  // The behaviour pass's node lists: a node is in a scope when its nearest
  // enclosing "ProtoDeclare" is the scope.
  static bool IsInScope(CNode__* node, CNode__* scope);

  // ---- what the export leaves out ----
  // Appends a warning for a node that is not written (its label, the reason
  // and "Skipping Node", or "Skipping ROUTE" for a ROUTE) and counts it; a
  // node is reported once per export. False when it was reported already.
  bool ReportLeftOut(CNode__* node, const CString& reason);
  // A warning, once per node type and field, for a field of a node kept by
  // type name that X3D 3.0 does not have (not written in XML).
  void ReportLeftOutField(const CString& nodeType, const CString& field);
  std::unordered_set<std::string> m_ReportedFields;
  // Writes the USE of a USE node's target when the target's DEF name was
  // written in this scope; otherwise the USE is reported as left out.
  void WriteUseOfWrittenNode(const char* fieldName, const char* typeName, CNode__* useNode);
  // Writes a node kept by type name as the value of a node field of a node
  // with a class of its own (an appearance's PROTO instance material): the
  // single node of the field, or one entry of a list the caller opened.
  void WriteFieldValueNode(const char* fieldName, CNode__* node, bool listEntry = false);
  std::unordered_set<const CNode__*> m_ReportedNodes;

  // ---- the file ----
  // Joins the open start-tag lines of the temporary XML file into the final
  // file (attributes one per line, closing brackets at the end of the last
  // attribute line, connect and field elements on one line each) and deletes
  // the temporary file; false when the final file could not be written.
  bool CompactXmlFile(const char* finalPath, const char* tempPath);
  // The classic header (VRML97 or X3D classic with profile, components and
  // META lines), the WorldInfo, the VRML97 event-utility declarations and the
  // temporary file's text into the final file; the temporary file is deleted.
  bool WriteClassicFile(CVrmlDoc* document, const char* finalPath, const char* tempPath,
                        const CStringList& studioList);
  int Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Members, in the order of the context's description.
  std::int32_t m_nIndentation = 0;
  std::int32_t m_nIndentStep = 0;
  FILE* m_pOut = nullptr;
  CStringList m_DependentFiles;
  CStringList m_CopyFiles;
  CObList m_BehaviourNodes;
  CObList m_BehaviourEntries;
  CVrmlDoc* m_pDocument;
  std::int32_t m_nListLineCount = 0;
  char m_ListLine[200] = {};
  std::int32_t m_nListLineOffset = 0;
  std::int32_t m_nGestureMask = 0;
  std::int32_t m_nExportFlags = 0;
  std::int32_t m_nOmitTextureTransform = 0;
  const double* m_pTextureMatrix = nullptr;
  std::int32_t m_nAnimatedShape = 0;
  // The nodes that some animation of the document animates, gathered by one
  // walk at the first Shape of the export (the scene's animations do not
  // change while it is written), so that each Shape is a single look-up
  // instead of a walk over the whole scene.
  std::unordered_set<const CNode__*> m_AnimatedNodes;
  bool m_bAnimatedNodesKnown = false;
  CNode__* m_pExportRoot = nullptr;
  std::int32_t m_nGeneratedNodeCounter = 0;
  CStringList m_RouteLines;
  CObList m_OwnedObjects;
  CNode__* m_pSkinnedHumanoid = nullptr;
  CNode__* m_pSkinFaceSet = nullptr;
  CMapPtrToWord m_ToggleMap;
  std::uint8_t m_bXml = 0;
  CObList m_OpenNodes;
  const double* m_pSkinPointTransform = nullptr;
  CPtrList m_OpenFieldMarks;
  CStringList m_OpenFieldNames;
  std::int32_t m_nNodeSerial = 0;
  CObList* m_pJointList = nullptr;
  CString m_strVec2Format;
  CString m_strVec3Format;
  CString m_strTexCoordFormat;
  CString m_strScalarFormat;
  CMapStringToPtr m_WrittenRoutes;
  CNode__* m_pCurrentChild = nullptr;
  std::uint8_t m_bMultiTextureList = 0;
  std::uint8_t m_bWireframeMaterial = 0;
  char m_IndentText[402] = {};
  std::int32_t m_nMultiTextureMaterial = 0;
  std::uint8_t m_bNoWorldInfo = 0;
  std::int32_t m_nExportExtensions = 1;
  std::uint8_t m_bX3dNodeSet = 1;
  std::int32_t m_nHAnimNeutralPose = 0;
  std::int32_t m_nAnimationProtos = 0;
  std::int32_t m_nProtoInstanceElements = 0;
  std::int32_t m_nProtoPass = 0;
  std::int32_t m_nEventUtilityMask = 0;
  CPtrList m_ProtoDeclarations;
  CPtrList m_RouteNodes;
  CString m_strMessages;
  std::int32_t m_nErrorCount = 0;
  std::int32_t m_nWarningCount = 0;
  CNode__* m_pProtoBody = nullptr;
  std::uint8_t m_bInIsConnections = 0;
  CPtrList m_WrittenList;
  CObList m_DefScopes;
  CMapPtrToPtr m_NodeSet;
  // Whether the node is a key of the node set.
  bool IsInNodeSet(CNode__* node) const {
    void* value = nullptr;
    return node && m_NodeSet.Lookup(node, value);
  }
  CString m_strFieldNameOverride;
  std::int32_t m_nOverrideMode = 0;
  // The DEF names written in each scope with the node that carries each, so
  // that a name is written once per scope and a later head of the same node
  // becomes a USE (one map per entry of m_DefScopes).
  CObList m_WrittenDefScopes;
  // The written names of the DEF names renamed in each scope (one map per
  // entry of m_DefScopes), the names the XML file holds as IDs, and the
  // scene's names kept for it.
  CObList m_DefAliasScopes;
  std::unordered_set<std::string> m_XmlIds;
  std::unordered_set<std::string> m_ReservedIds;
  // The targets being written in the place of a USE (a target is never
  // written inside itself).
  CMapPtrToPtr m_TargetsInPlace;
  // The world matrix kept for m_pSkinPointTransform while a skin is written.
  double m_SkinPointMatrix[12] = {};
  // Writes the Shape of the humanoid's skin field with the skin deformed to
  // the joints' pose (their identity transforms with the joint-reset flag),
  // leaving joints and skin as they were (studio/animation).
  void WriteSkinShapeAtRest(CNode__* node);

 private:
  // The head of a node that is not a USE; returns false.
  bool WriteHead(const char* fieldName, const char* typeName, const char* defName, CNode__* node,
                 bool fieldForm);
  // The USE of a scene USE node; true when one was written, false when its
  // target has to be written in its place.
  bool WriteUseNode(CNode__* node, const char* fieldName);
  // The DEF name to write for the node: empty when another node carries the
  // name in this scope already. Sets written when the node itself did.
  CString ClaimDefName(const char* defName, CNode__* node, bool& written);
  void WriteStringElements(const char* name, const CStringList& elements, bool textLines);
};

// A classic field value of the type: a string type's value in double quotes
// (unless it is so already), a multiple type's in brackets.
CString FormatClassicFieldValue(const CString& value, const CString& type);
class CGenericNode;
// The name of the BooleanToggle that keeps a toggled node's state.
CString GetToggleName(CNode__* node);
class CNodeKeyData;
class CKeyData;
// The closed flag and, when asked for, the velocities of a spline
// interpolator of one part (0 position, 2 scale) of the record.
void WriteSplineOptions(CSceneWriter* writer, CNodeKeyData* record, int part);
// The values of one part of a key, or of the key's vertebra j.
double* GetKeyTransformPart(CKeyData* key, int part, int j);

// Number formatting into the caller's text, compacted; true when the value
// is not near zero (see the writer's Format operations).
bool FormatNumber(CString& out, double value);
// Trims both ends and turns every backslash into a forward slash.
void NormalizeUrlSlashes(CString& text);
// The field of a composed cube map's face: 0 "front", 1 "back", 2 "right",
// 3 "left", 4 "top", 5 "bottom"; "" for other numbers.
const char* CubeMapFaceName(int face);
class CImageTexture;
class CShape;
// The Sound of a movie texture whose sound is to be played, after its Shape.
void WriteMovieTextureSound(CImageTexture* texture, CSceneWriter* writer, CShape* shape);
bool FormatVec4(CString& out, const double* v);
bool FormatVec5(CString& out, const double* v);
// Compacts fixed-point numbers separated by single blanks ("0.50000" gives
// ".5", "-0.00000" gives "0").
void CompactNumberText(CString& text);
// A finite value, or 0 for NaN and infinities.
double FiniteOrZero(double value);
// A text as valid UTF-8 without the control characters that XML forbids:
// byte sequences that are not UTF-8 are read as Latin-1.
CString ToXmlCharacters(const CString& text);
// The characters of a title that the WorldInfo keeps: ASCII letters, digits,
// blank, ".", ",", "_", "-", ")", "(", "@", "/" and the letters of UTF-8
// sequences; the text ends at the first control character.
CString MakeTitleText(const CString& text);

// The keywords of the layering nodes' layout codes.
const char* LayoutHorizontalAlignName(int code);
const char* LayoutVerticalAlignName(int code);
const char* LayoutScaleModeName(int code);
const char* LayoutUnitsName(int code);
const char* LayerTypeKeyword(int code);

class CGroup;
// The transform parts (bit 0 translation, 1 rotation, 2 scale, 3 center)
// that the group's linked PROTO instance drives.
int CollectInstanceTransformIsMask(CGroup* group, CVrmlDoc* document);
