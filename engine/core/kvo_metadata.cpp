#include "engine/core/kvo_metadata.h"

// Abstract: the concrete metadata classes derive their records from this one.
KVO_IMPLEMENT_CLASS(CKvoMetadataNode, CKvoNode, nullptr, nullptr, 0)

CKvoMetadataNode::~CKvoMetadataNode() = default;
