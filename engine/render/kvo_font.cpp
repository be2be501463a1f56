#include "engine/render/kvo_font.h"

CKvoFont::~CKvoFont() = default;
