// The Vicon skeleton reader: a ".vsk" file (an XML kinematic model with
// parameters and a tree of segments) becomes an H-Anim humanoid holding an
// "Import_<name>" group of joints and segments, each segment drawn as a
// coloured box with a small sphere at its joint. The motion import of
// ".csv" files shares its token and axis helpers.
#pragma once

#include "platform/mfc/cmaps.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/xml/xmldom.h"

class CNode__;
class CGroup;
class CVrmlDoc;

class CViconParser : public CObject {
  DECLARE_DYNCREATE(CViconParser)
 public:
  CViconParser() = default;
  CViconParser(CVrmlDoc* document, const char* path);
  // Releases the DOM document; the nodes built are the caller's.
  ~CViconParser() override;
  CViconParser(const CViconParser&) = delete;
  CViconParser& operator=(const CViconParser&) = delete;

  // Loads the file and builds the tree (wait cursor meanwhile); true when
  // both went through.
  bool Parse();
  // Creates the DOM and loads the file; false after showing the reason.
  bool LoadDocument();
  // Builds the humanoid and its "Import_" group (the result node), then
  // reads the parameters and the skeleton when the file has them.
  bool BuildSkeleton();
  // Under a "KinematicModel" root: the last "Parameters" and the last
  // "Skeleton" element children (held, for the caller to release); true
  // when both were found.
  bool FindSections(IXMLDOMNode* root, IXMLDOMNode** parameters, IXMLDOMNode** skeleton);
  // Every "Parameter" child with a NAME and a VALUE enters the map; a later
  // one of the same name replaces the earlier.
  void ReadParameters(IXMLDOMNode* parameters);
  // The nodes of the element's child elements below the parent, recursively.
  void ReadSegments(IXMLDOMNode* element, CNode__* parent);
  // Up to count numbers of the text into values: a token names a parameter
  // (with one leading "-" negating it) or is read as a number; an empty
  // token leaves its value as it was. Returns count.
  int ReadNumbers(const char* text, double* values, int count);

  CString m_strPath;
  CVrmlDoc* m_pDocument = nullptr;
  // The "Import_" group; its parent is the humanoid built with it.
  CNode__* m_pResultNode = nullptr;
  IXMLDOMDocument* m_pDomDocument = nullptr;
  unsigned char m_bValidateOnParse = 0;
  CMapStringToString m_Parameters{10};
  // The file's millimetres in metres.
  double m_dUnitFactor = 0.001;

 private:
  // One "Segment" element: its joint below the parent with the segment, box
  // and sphere; returns the joint's inner group, the parent of its children.
  CNode__* BuildSegment(IXMLDOMNode* segment, CNode__* parent);
  // The palette's "MoCap" material of the colour, made (and recorded) when
  // there is none.
  CNode__* FindOrCreateMaterial(const double* colour);
};

// The next token of a Vicon text (it ends at a separator: a byte below 33 or
// a comma); the cursor moves past it and the separators after it. Empty at
// the end of the text.
CString ReadSeparatedToken(const char*& cursor);
// The node name of a DOM node; empty when it cannot be read.
CString GetDomNodeName(IXMLDOMNode* node);
// Scales n values by the factor and turns each group of three (a, b, c)
// into (b, c, a): the file's z-up frame into the scene's y-up frame.
void ScaleAndReorderAxes(int n, double* values, double factor);
// A number token as the C library reads it in the C locale; a value that
// is not finite reads 0.
double ViconNumber(const CString& token);
