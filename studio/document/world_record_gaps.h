// The scene classes that archives refuse until their world-file records are
// built (see world_record_gaps.cpp).
#pragma once

struct CRuntimeClass;

// The number of refused classes; *classes receives the array of them.
int GetClassesWithoutWorldRecords(const CRuntimeClass* const** classes);
