// The base of the X3D metadata nodes (MetadataDouble, MetadataFloat,
// MetadataInteger, MetadataSet, MetadataString): named values attached to
// other nodes through their metadata field. Its record is what a node's
// metadata setter tests against.
#pragma once

#include "engine/nodes/kvo_node.h"

class KVO_API CKvoMetadataNode : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoMetadataNode)

public:
    ~CKvoMetadataNode() override;

protected:
    CKvoMetadataNode() = default;
};
