/*
 * Multiplies the local matrices of a node's grouping ancestors into one matrix: the chain is
 * gathered on the way up, then combined on the way down.
 */
#include "studio/document/node_matrices.h"

#include <cstring>
#include <vector>

#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

void GetNodeWorldMatrix(CNode__* node, double* out, bool reset, CNode__* stop) {
  if (reset) SetIdentityMatrix(out);
  std::vector<CGroup*> chain;
  for (CNode__* n = node; n && n != stop; n = n->GetParent())
    if (n->m_nNodeKind == kNodeGroup) chain.push_back(static_cast<CGroup*>(n));
  // From the top down, each local matrix multiplied on the right.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->m_bIdentity) continue;
    // The product needs its own array, because out is still the left operand while it is computed.
    double product[12];
    MultiplyMatrices(out, (*it)->m_Matrix, product);
    std::memcpy(out, product, sizeof product);
  }
}
