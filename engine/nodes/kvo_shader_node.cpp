#include "engine/nodes/kvo_shader_node.h"

CKvoShaderNode::~CKvoShaderNode() = default;
