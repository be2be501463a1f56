// The record of the skin envelope editor while it is on: the document, the
// node the editor was opened for and the joints that carry envelopes. An
// envelope is a unit Sphere under its own Transform group, the last child
// of the joint's linked group, whose Shape's DEF name begins "Envelope_";
// it is found by that rule on every use, never stored.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"

class CGroup;
class CHAnimJoint;
class CNode__;
class CVrmlDoc;

class CSkinEnv : public CObject {
  DECLARE_SERIAL(CSkinEnv)
 public:
  CSkinEnv() = default;
  CSkinEnv(CVrmlDoc* document, CNode__* subject) : m_pDoc(document), m_pSubject(subject) {}
  ~CSkinEnv() override;

  static CNode__* FindEnvelopeShape(CHAnimJoint* joint);
  // The envelope's Transform group and Shape; true only when both exist.
  static bool FindEnvelope(CHAnimJoint* joint, CGroup** transform, CNode__** shape);

  void AddEnvelope(CHAnimJoint* joint);
  // Hands the envelope's placement back to the joint; with detach also
  // deletes the envelope nodes.
  void RemoveEnvelope(CHAnimJoint* joint, bool detach = true);
  void RemoveAllEnvelopes();
  void FitAllEnvelopes();
  // Fits the envelope to the skeleton, as one undo step.
  void FitEnvelope(CHAnimJoint* joint);
  // Saves (or restores) three state words per envelope: its Transform's,
  // its Shape's and its geometry's. A restore array of another length than
  // three words per listed joint is ignored.
  void SaveEnvelopeState(CDWordArray& words, bool restore);

  // The placement FitEnvelope gives (translation, rotation, center, scale);
  // false when the joint has no envelope.
  bool ComputeFit(CHAnimJoint* joint, double* translation, double* rotation, double* center, double* scale);

  CVrmlDoc* m_pDoc = nullptr;
  CNode__* m_pSubject = nullptr;
  CPtrList m_Joints{10};
};
