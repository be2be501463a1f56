/*
 * Supplies the serialization runtime class of the publishing options, at schema 1.
 */
#include "studio/export/publish_options.h"

IMPLEMENT_SERIAL(CPublishOptionsData, CObject, 1)
