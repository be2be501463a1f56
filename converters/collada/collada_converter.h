// The COLLADA converter: the COLLADA reader with the X3D document writer.
#pragma once

#include "converters/collada/collada_handler.h"

class CColladaConverter : public CColladaHandler {
 public:
  ~CColladaConverter() override;

  // Writes the collected scene as one X3D file under the output name; a
  // document without geometry writes no file. A file that cannot be written
  // completely is removed again.
  HRESULT WriteDocument() override;
};
