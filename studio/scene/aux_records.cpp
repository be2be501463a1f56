// The auxiliary record classes and the mesh-edit query.
#include "studio/scene/aux_records.h"

IMPLEMENT_SERIAL(CBinaryArray, CObject, 1)
IMPLEMENT_SERIAL(CFieldData, CObject, 1)
IMPLEMENT_SERIAL(CDeformationData, CObject, 1)
IMPLEMENT_SERIAL(CSubMapData, CObject, 1)

namespace {
MeshEditQuery g_meshEditQuery = nullptr;
}  // namespace

// Returns the query it replaces, so that a caller can put it back later. Passing null removes the
// query, and IsMeshEditInProgress then answers false.
MeshEditQuery SetMeshEditQuery(MeshEditQuery query) {
  MeshEditQuery previous = g_meshEditQuery;
  g_meshEditQuery = query;
  return previous;
}

bool IsMeshEditInProgress() { return g_meshEditQuery && g_meshEditQuery(); }
