/*
 * Keeps the defaulted virtual destructor out of line, in one translation unit.
 */
#include "engine/core/kvo_refobject.h"

CKvoRefObject::~CKvoRefObject() = default;
