/*
 * Edits a caller's string list in place as a table of pairs, with two edit fields for the current
 * one. m_nCurrent ties it together: StoreEdits writes the fields into that pair through
 * DoDataExchange, and Refill rebuilds the rows from the list, loads the fields and selects the
 * row. Adding and shuffling store first, then change the list and m_nCurrent, then refill;
 * deleting skips the store, since the typed text goes with the pair. m_bFilling keeps row
 * notifications raised by the code itself from being taken for the user's selection.
 */
#include "studio/shell/header_metadata_dlg.h"

#include "platform/ui/ddx.h"

BEGIN_MESSAGE_MAP(CHeaderMetadataDlg, CDialog)
  ON_BN_CLICKED(1495, OnAdd)
  ON_BN_CLICKED(1583, OnDelete)
  ON_BN_CLICKED(1584, OnShuffleUp)
  ON_BN_CLICKED(1585, OnShuffleDown)
  ON_NOTIFY(LVN_ITEMCHANGED, 1302, OnItemChanged)
END_MESSAGE_MAP()

CHeaderMetadataDlg::CHeaderMetadataDlg(int, CStringList* list, int mode, CWnd* pParent)
    : CDialog(469, pParent), m_pList(list), m_nMode(mode) {}

CHeaderMetadataDlg::~CHeaderMetadataDlg() = default;

int CHeaderMetadataDlg::PairCount() const { return m_pList ? static_cast<int>(m_pList->GetCount() / 2) : 0; }

CString CHeaderMetadataDlg::PairText(int pair, int member) const {
  POSITION pos = m_pList->FindIndex(pair * 2 + member);
  return pos ? m_pList->GetAt(pos) : CString();
}

void CHeaderMetadataDlg::SetPairText(int pair, int member, const CString& text) {
  if (POSITION pos = m_pList->FindIndex(pair * 2 + member)) m_pList->SetAt(pos, text);
}

void CHeaderMetadataDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1302, m_list);
  // With no current pair the list control is still attached above, but the edit fields are left
  // alone.
  if (!m_pList || !HasCurrent()) return;
  CString first = PairText(m_nCurrent, 0), second = PairText(m_nCurrent, 1);
  DDX_Text(pDX, 1014, first);
  DDX_Text(pDX, 1154, second);
  if (pDX->m_bSaveAndValidate) {
    SetPairText(m_nCurrent, 0, first);
    SetPairText(m_nCurrent, 1, second);
    if (m_nCurrent < m_list.GetItemCount()) {
      m_list.SetItemText(m_nCurrent, 0, first);
      m_list.SetItemText(m_nCurrent, 1, second);
    }
  }
}

BOOL CHeaderMetadataDlg::OnInitDialog() {
  // A single pair is not current; with several the second is.
  m_nCurrent = m_pList && m_pList->GetCount() >= 2 ? 1 : 0;
  if (PairCount() <= 1) m_nCurrent = -1;
  // The base call runs the first data exchange, which attaches m_list and reads m_nCurrent, so the
  // index is set before it and the columns are added after it.
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  const bool components = m_nMode == 1;
  m_list.InsertColumn(0, components ? "Component" : "Name", LVCFMT_LEFT, 300);
  m_list.InsertColumn(1, components ? "Level" : "Content", LVCFMT_LEFT, 300);
  SetDlgItemText(1847, components ? "Edit the Component / Level Pairs for the File Header"
                                  : "Edit the Name / Content Pairs for the File Header");
  SetDlgItemText(1845, components ? "Component" : "Name");
  SetDlgItemText(1846, components ? "Level" : "Content");
  if (components) SetWindowText("Edit Component Levels");
  Refill();
  return TRUE;
}

void CHeaderMetadataDlg::Refill() {
  m_bFilling = true;
  m_list.DeleteAllItems();
  // An odd text at the end is no pair and is not shown.
  for (int pair = 0; pair < PairCount(); ++pair) {
    m_list.InsertItem(pair, PairText(pair, 0));
    m_list.SetItemText(pair, 1, PairText(pair, 1));
  }
  if (!HasCurrent()) {
    SetDlgItemText(1014, "");
    SetDlgItemText(1154, "");
  } else {
    UpdateData(FALSE);
    m_list.SetItemState(m_nCurrent, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_bFilling = false;
}

void CHeaderMetadataDlg::StoreEdits() {
  if (HasCurrent()) UpdateData(TRUE);
}

void CHeaderMetadataDlg::OnAdd() {
  if (!m_pList) return;
  StoreEdits();
  if (HasCurrent()) {
    // The new pair goes right behind the current one: with pair 1 current, FindIndex(3) is its
    // second text, the new texts land at 4 and 5, and pair 2 becomes current.
    POSITION pos = m_pList->FindIndex(m_nCurrent * 2 + 1);
    pos = m_pList->InsertAfter(pos, "name");
    m_pList->InsertAfter(pos, "content");
    ++m_nCurrent;
  } else {
    // Appended after the complete pairs (an odd text at the end stays last).
    m_nCurrent = PairCount();
    if (m_pList->GetCount() % 2) {
      // With 3 texts m_nCurrent is 1, so the pair goes in after index 1 and the odd text moves
      // from 2 to 4.
      POSITION pos = m_pList->FindIndex(m_nCurrent * 2 - 1);
      pos = m_pList->InsertAfter(pos, "name");
      m_pList->InsertAfter(pos, "content");
    } else {
      m_pList->AddTail("name");
      m_pList->AddTail("content");
    }
  }
  Refill();
}

void CHeaderMetadataDlg::OnDelete() {
  if (!m_pList || !HasCurrent()) return;
  POSITION pos = m_pList->FindIndex(m_nCurrent * 2);
  // The second position is taken before the first is removed, because RemoveAt ends the validity
  // of pos.
  POSITION second = pos;
  m_pList->GetNext(second);
  m_pList->RemoveAt(pos);
  if (second) m_pList->RemoveAt(second);
  // Deleting the last of 3 pairs leaves 2 and selects pair 1; deleting the sole pair gives -1, no
  // current pair.
  if (m_nCurrent >= PairCount()) m_nCurrent = PairCount() - 1;
  Refill();
}

void CHeaderMetadataDlg::SwapPairs(int a, int b) {
  for (int member = 0; member < 2; ++member) {
    const CString first = PairText(a, member), second = PairText(b, member);
    SetPairText(a, member, second);
    SetPairText(b, member, first);
  }
}

void CHeaderMetadataDlg::OnShuffleUp() {
  if (!m_pList || !HasCurrent()) return;
  StoreEdits();
  if (m_nCurrent > 0) {
    SwapPairs(m_nCurrent, m_nCurrent - 1);
    --m_nCurrent;
  }
  Refill();
}

void CHeaderMetadataDlg::OnShuffleDown() {
  if (!m_pList || !HasCurrent()) return;
  StoreEdits();
  if (m_nCurrent + 1 < PairCount()) {
    SwapPairs(m_nCurrent, m_nCurrent + 1);
    ++m_nCurrent;
  }
  Refill();
}

// A row selected by a click or the arrow keys becomes the current pair; the
// edits of the pair left are kept.
void CHeaderMetadataDlg::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  if (m_bFilling || !(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED)) return;
  if (change->iItem == m_nCurrent || change->iItem < 0 || change->iItem >= PairCount()) return;
  // Stores under the old index; swapping this with the next line would write the typed text into
  // the newly chosen pair.
  StoreEdits();
  m_nCurrent = change->iItem;
  m_bFilling = true;
  UpdateData(FALSE);
  m_bFilling = false;
}
