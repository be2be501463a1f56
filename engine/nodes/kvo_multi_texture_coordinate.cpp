#include "engine/nodes/kvo_multi_texture_coordinate.h"

KVO_IMPLEMENT_CLASS(CKvoMultiTextureCoordinate, CKvoGroup, &KvoCreate<CKvoMultiTextureCoordinate>, nullptr, 0)

CKvoMultiTextureCoordinate::~CKvoMultiTextureCoordinate() = default;

// No entries yet: no stage generates coordinates.
bool CKvoMultiTextureCoordinate::ApplyTexGen(CKvoDevice*, int, int)
{
    return false;
}

int CKvoMultiTextureCoordinate::GetCount()
{
    return 0;
}
