/*
 * Shows a node's entries as a tree of "Kind: NAME" labels and writes the edited names back to the
 * nodes. OnInitDialog stores each node's pointer as its item's data, so the nodes must outlive the
 * dialog. An edit sets the kind prefix aside when it begins and joins it on again when it ends.
 * The tree's labels are the only store of the new names until OnOK hands them to StoreNames; a
 * cancelled dialog leaves the nodes as they were.
 */
#include "studio/shell/def_names_dlg.h"

#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/shell/node_list_tree.h"

#include <vector>

namespace {

constexpr const char* kDefNamesBlank = "__BLANK__";

struct DefNamesKindImage {
  const char* kind;
  int image;
};
constexpr DefNamesKindImage kDefNamesKindImages[] = {
    {"Transform", 14}, {"Coordinate", 103}, {"TextureCoordinate", 102}, {"Normal", 14},
    {"Color", 15}, {"Appearance", 15}, {"Material", 99}, {"MultiTexture", 104},
    {"ImageTexture", 100}, {"MultiTextureTransform", 105}, {"TextureTransform", 101}};

// Routes are left out, and so are generic nodes whose type name is "field"; other generic nodes
// stay.
bool IsListedForNaming(CNode__* node) {
  if (node->m_nNodeKind == kNodeRoute) return false;
  if (node->m_nNodeKind == kNodeGeneric) {
    CString type;
    node->GetTypeName(type, 0);
    if (type == "field") return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDefNamesDlg, CDialog)
  ON_NOTIFY(TVN_BEGINLABELEDIT, 1726, OnBeginLabelEdit)
  ON_NOTIFY(TVN_ENDLABELEDIT, 1726, OnEndLabelEdit)
END_MESSAGE_MAP()

CDefNamesDlg::CDefNamesDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent)
    : CDialog(450, pParent), m_pDoc(document), m_pNode(node) {}

CDefNamesDlg::~CDefNamesDlg() = default;

void CDefNamesDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1726, m_tree);
}

CString CDefNamesDlg::MakeLabel(const CString& kind, const CString& name) {
  const CString shown = name.IsEmpty() ? CString(kDefNamesBlank) : name;
  if (kind.IsEmpty()) return shown;
  return kind + ": " + shown;
}

// Undoes MakeLabel: "Material: Red" gives "Red", "Material: __BLANK__" gives an empty name, and a
// label without ": " is taken whole.
CString CDefNamesDlg::NameOfLabel(const CString& label) {
  CString name = label;
  const int colon = name.Find(": ");
  if (colon >= 0) name = name.Mid(colon + 2);
  if (name == kDefNamesBlank) name.Empty();
  return name;
}

int CDefNamesDlg::KindImage(const CString& kind) {
  for (const DefNamesKindImage& entry : kDefNamesKindImages)
    if (kind == entry.kind) return entry.image;
  return -1;
}

BOOL CDefNamesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_images.Create(185, 16, 0, RGB(255, 255, 255))) m_tree.SetImageList(&m_images, TVSIL_NORMAL);
  if (!m_pNode) return TRUE;
  CNodeListTreeBuilder builder;
  // One entry object serves the whole loop: GetChildAt refills it for each index and ends the loop
  // by returning false.
  CNodeListItem entry(m_pDoc, 0);
  for (int index = 0; m_pNode->GetChildAt(index, &entry); ++index) {
    CNode__* node = entry.m_pNode;
    const int depth = entry.m_nLevel;
    HTREEITEM parent = TVI_ROOT;
    if (!node || !IsListedForNaming(node) || !builder.ParentFor(depth, parent)) continue;
    const CString kind = entry.GetText();
    int image = KindImage(kind);
    int selected = image;
    if (image < 0) {
      // Other kinds show the icons of the node the dialog is for.
      image = m_pNode->GetTreeImage(0);
      selected = m_pNode->GetTreeImage(1);
    }
    HTREEITEM item = m_tree.InsertItem(MakeLabel(kind, node->m_strDefName), image, selected, parent, TVI_LAST);
    m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(node));
    builder.Inserted(depth, item);
  }
  // The first item and everything below it are expanded.
  ExpandTreeItems(m_tree, m_tree.GetRootItem(), false);
  return TRUE;
}

void CDefNamesDlg::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* info = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
  *pResult = 0;
  // The item and its whole label are kept so that OnEndLabelEdit can recognise the edit and
  // restore the label after a cancel.
  m_hEditItem = info->item.hItem;
  m_strEditLabel = m_tree.GetItemText(m_hEditItem);
  m_strEditPrefix.Empty();
  CString edited = m_strEditLabel;
  const int colon = edited.Find(": ");
  if (colon >= 0) {
    m_strEditPrefix = edited.Left(colon + 2);
    edited = edited.Mid(colon + 2);
  }
  if (edited == kDefNamesBlank) edited.Empty();
  // The editor opens over the item's text: only the name is edited.
  m_tree.SetItemText(m_hEditItem, edited);
}

void CDefNamesDlg::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* info = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
  // The label is set here; the tree keeps it as it is.
  *pResult = 0;
  HTREEITEM item = info->item.hItem;
  if (item != m_hEditItem) return;
  m_hEditItem = nullptr;
  // A null text means that the edit was cancelled. The item then shows the bare name, so the whole
  // label has to be put back.
  if (!info->item.pszText) {
    m_tree.SetItemText(item, m_strEditLabel);
    return;
  }
  CString name = info->item.pszText;
  // A kind typed along with the name is dropped, with or without a blank after the colon:
  // "Material:Red" and "Material: Red" both leave "Red", which then follows the prefix set aside.
  const int colon = name.Find(':');
  if (colon >= 0) name = name.Mid(colon + 1);
  name.Trim();
  if (name.IsEmpty()) name = kDefNamesBlank;
  m_tree.SetItemText(item, m_strEditPrefix + name);
}

// Siblings are handled by the loop and children by recursion; a leaf's null child ends the inner
// call at once.
void CDefNamesDlg::StoreNames(HTREEITEM item) {
  for (; item; item = m_tree.GetNextSiblingItem(item)) {
    auto* node = reinterpret_cast<CNode__*>(m_tree.GetItemData(item));
    if (node) {
      const CString name = NameOfLabel(m_tree.GetItemText(item));
      // The name goes through the node's name check: a blank or another
      // character a DEF name cannot hold would write a file that no reader
      // takes back.
      if (name.IsEmpty())
        node->m_strDefName.Empty();
      else
        node->SetDefName(name);
    }
    StoreNames(m_tree.GetChildItem(item));
  }
}

void CDefNamesDlg::OnOK() {
  // FALSE keeps the typed text. The open edit must end before the names are stored, so that
  // OnEndLabelEdit has written the finished label that StoreNames reads.
  if (m_hEditItem) m_tree.EndEditLabelNow(FALSE);
  StoreNames(m_tree.GetRootItem());
  CDialog::OnOK();
}
