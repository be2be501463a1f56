// The studio's own data-exchange routines for dialogs and property pages:
// DdxString and DdxInt use the framework's checked exchange; DdxDouble shows
// the member rounded for display (the member keeps the rounded value) and
// reads the control text without a check (a text that is not a number gives 0).
#pragma once

#include "platform/mfc/cstring.h"

class CDataExchange;

void DdxString(CDataExchange* pDX, int nIDC, CString& value);
void DdxInt(CDataExchange* pDX, int nIDC, int& value);
void DdxDouble(CDataExchange* pDX, int nIDC, double& value);
