/*
 * Gives the lock's virtual destructor its single out-of-line definition.
 */
#include "engine/core/kvo_critical_section.h"

CKvoCriticalSection::~CKvoCriticalSection() = default;
