// The KML converter: the KML reader with the X3D document writer.
#pragma once

#include "converters/kml/kml_handler.h"

class CKmlConverter : public CKmlHandler {
 public:
  ~CKmlConverter() override;

  // Writes one Shape per mesh entry that holds points, then the automatic
  // viewpoints and the navigation info. A document without points writes
  // no file and fails as giving nothing to convert; a file that cannot be written completely is removed again.
  HRESULT WriteDocument() override;

  // Opens the output file for writing (text); E_FAIL when it cannot be opened.
  HRESULT OpenOutput(const std::string& name);
};
