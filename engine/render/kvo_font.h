// A font of the text nodes. Fonts are shared through the application's font
// cache (cApplication::GetFontCache), which keeps one reference on each.
// The text drawing gives a font its face, metrics, glyph outlines and bitmap
// atlas; until then a font holds only its reference count.
#pragma once

#include "engine/core/kvo_refobject.h"

class KVO_API CKvoFont : public CKvoRefObject {
public:
    CKvoFont() = default;
    ~CKvoFont() override;
};
