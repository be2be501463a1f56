/*
 * Turns a screen drop point into a texture change: the point is converted to client coordinates
 * and picked, the hit shape's existing texture object is rewritten in place, and then the shape's
 * caches, the views and the property sheet are refreshed.
 */
#include "studio/shell/drop_texture.h"

#include "platform/mfc/geometry.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/view/pick_filter.h"
#include "studio/view/vrml_view.h"

bool DropTextureFile(CVrmlDoc* doc, const CString& path, int screenX, int screenY, int movie) {
  CVrmlView* view = doc ? doc->GetActiveVrmlView() : nullptr;
  if (!view || !view->GetSafeHwnd()) return false;
  POINT point = {screenX, screenY};
  view->ScreenToClient(&point);
  CPickFilter filter;
  CNode__* node = view->PickNode(&filter, point.x, point.y, nullptr, 0);
  if (!node) return false;
  // Selection precedes the Shape test, so a false result may still have changed the current node.
  doc->SetCurrentNode(node);
  if (!node->AsShape()) return false;
  auto* shape = static_cast<CShape*>(node);
  CImageTexture* texture = shape->m_pAppearance ? shape->m_pAppearance->GetCurrentTexture() : nullptr;
  if (!texture) return false;
  texture->SetUrl(path, doc->GetDocumentFolder(), 0);
  texture->SetFlag(movie != 0, kTextureMovie);
  texture->m_bReloadImage = 1;
  shape->InvalidateCaches();
  doc->RedrawAllViews(0);
  doc->RefreshPropertySheet();
  return true;
}
