// The document's entry to the Material Editor of the window layer.
#include "studio/document/vrml_doc.h"

namespace {
MaterialEditorRunner& Runner() {
  static MaterialEditorRunner runner = nullptr;
  return runner;
}
}  // namespace

MaterialEditorRegistration::MaterialEditorRegistration(MaterialEditorRunner runner) { Runner() = runner; }

int CVrmlDoc::RunMaterialEditor(int index) {
  if (!Runner()) return index;
  // The editor records its own steps through the one edit bracket, so the
  // current node's bracket closes first (its pending change becomes a step)
  // and opens again afterwards.
  CNode__* current = m_pCurrentNode;
  if (current) RecordNodeEdit(current, nullptr);
  const int result = Runner()(this, index);
  RecordNodeEdit(nullptr, nullptr);
  if (current) RecordNodeEdit(nullptr, current);
  return result;
}
