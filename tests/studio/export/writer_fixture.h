// A writer over a memory stream for the tests, and the studio application
// object that the writer asks for its field catalogue and automation flag.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/shell/studio_app.h"

inline CStudioApp& TestApp() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_installDir = ZORV_SOURCE_DIR "/studio/res/";
    return a;
  }();
  return *app;
}

// A writer whose output is collected in memory; Text() closes the stream.
class MemoryWriter {
 public:
  explicit MemoryWriter(bool xml, bool x3d = true, CVrmlDoc* document = nullptr)
      : writer_(document) {
    TestApp();
    writer_.m_pOut = open_memstream(&buffer_, &size_);
    writer_.m_bXml = xml;
    writer_.m_bX3dNodeSet = x3d;
    writer_.m_nIndentStep = 1;
  }
  ~MemoryWriter() {
    Close();
    std::free(buffer_);
  }
  CSceneWriter* operator->() { return &writer_; }
  CSceneWriter& Get() { return writer_; }
  std::string Text() {
    Close();
    return std::string(buffer_ ? buffer_ : "", size_);
  }

 private:
  void Close() {
    if (writer_.m_pOut) std::fclose(writer_.m_pOut);
    writer_.m_pOut = nullptr;
  }
  char* buffer_ = nullptr;
  size_t size_ = 0;
  CSceneWriter writer_;
};
