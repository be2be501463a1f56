// The Material page of a Shape, the swatch palette on it and the Material
// Editor of the document's library, off screen in the studio's main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/material_editor.h"
#include "studio/properties/material_page.h"
#include "studio/properties/multi_texture_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/texture_page.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/bump_map.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/converters/common/conv_process.h"
#include "tests/studio/properties/sheet_window_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Fills the document's material library with known entries, shows a Box that uses one of them and
// works the Material, Texture and Multi-Texture pages through their controls. Modal dialogs are
// answered by scripts handed to the responder before the button that opens them is pressed, since
// the press returns after the dialog has closed. Results are read from the shape, its appearance
// or the library. Shapes point into the library, so a test that builds a second library first
// calls Forget on the old shape.
class MaterialPageTest : public sheet_test::SheetWindowFixture<> {
 protected:

  // The page is looked up on each call, and the cast yields null when the sheet has no such page.
  // Calling again after a selection change avoids holding a stale pointer.
  CMatDlg* Page() { return dynamic_cast<CMatDlg*>(Sheet()->Page(kPageMat)); }
  CMultiTexture* MultiPage() { return dynamic_cast<CMultiTexture*>(Sheet()->Page(kPageMultiTexture)); }
  CTextureDlg* TexturePage() { return dynamic_cast<CTextureDlg*>(Sheet()->Page(kPageTexture)); }
  // Shows the page, types into the control and leaves it.
  void Set(CNodePage* page, int id, const char* text) {
    // The page must be in view before the text is taken: the Texture page does not write its url
    // while another page is in front.
    Sheet()->SetActivePage(page);
    page->GetDlgItem(id)->SetWindowText(text);
    page->OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }
  static std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItem(id)->GetWindowText(text);
    return text.GetString();
  }

  // The library holds exactly `count` materials named m0, m1 ... with
  // diffuse red i/10 (the ones there before are deleted).
  void MakeLibrary(int count) {
    while (!doc->m_Materials.IsEmpty()) delete static_cast<CNode__*>(doc->m_Materials.RemoveHead());
    // The current material was one of those just deleted, so the pointer is cleared before new
    // entries exist. With a count of 0 it stays null.
    doc->m_pCurrentMaterial = nullptr;
    for (int i = 0; i < count; ++i) {
      const double diffuse[3] = {i / 10.0, 0.5, 1.0};
      CString name;
      name.Format("m%d", i);
      // Name and diffuse colour are given and the rest is left to the constructor; entry m2, for
      // example, has the colour 0.2 0.5 1.
      doc->m_Materials.AddTail(new CMaterial(name, nullptr, diffuse, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    if (count) doc->m_pCurrentMaterial = static_cast<CNode__*>(doc->m_Materials.GetHead());
  }
  // Leaves the shape shown no more, without material (the next case's
  // library replaces this one).
  void Forget(CShape* shape) {
    // The order matters: the sheet lets go of the shape first, and the pump lets it finish, before
    // the material is taken away. Otherwise the page could still act on the shape while it
    // changes.
    doc->SetCurrentNode(nullptr, true);
    AfxPumpEvents();
    shape->SetMaterial(nullptr);
  }
  CMaterial* Entry(int i) { return static_cast<CMaterial*>(doc->GetMaterialAt(i)); }

  // A Box Shape with the library entry as material, in a Transform, shown.
  CShape* ShowBox(int entry) {
    // A negative entry leaves the shape without a material. The appearance gets no texture here,
    // yet the texture tests find one layer with its transform on the shown shape.
    auto* appearance = new CAppearance();
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), appearance);
    if (entry >= 0) shape->SetMaterial(Entry(entry));
    double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(matrix, doc->GetGroundGroup(), shape);
    shape->m_strDefName = "Thing";
    doc->RenumberScene();
    doc->SetCurrentNode(shape, true);
    AfxPumpEvents();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(Sheet() && Page());
    Sheet()->SetActivePage(Page());
    AfxPumpEvents();
    return shape;
  }
  static bool Enabled(CWnd* page, int id) { return page->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static CComboBox* Combo(CWnd* page, int id) { return dynamic_cast<CComboBox*>(page->GetDlgItem(id)); }
  static std::vector<std::string> Items(CComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->GetCount(); ++i) {
      CString text;
      box->GetLBText(i, text);
      items.push_back(text.GetString());
    }
    return items;
  }
  // The counterpart of Set for a dialog, which has no sheet page to bring to the front.
  void Type(CDialog& dlg, int id, const char* text) {
    dlg.GetDlgItem(id)->SetWindowText(text);
    dlg.OnCommand(static_cast<UINT>(id), EN_KILLFOCUS);
  }

};

TEST_F(MaterialPageTest, ThePaletteLaysTheLibraryOutInRowsAndClicksPickACell) {
  // The grid is filled row by row, so the index picked is row * across + column. Five materials in
  // 2 rows of 3, clicked at column 2 and row 1, give 1 * 3 + 2 = 5; eight in 2 rows of 4, clicked
  // at column 3 and row 1, give 7.
  struct Case {
    int materials, down, across;
    int clickColumn, clickRow, selects;
  };
  // The sixth cell of five materials is empty and selects one past the library.
  const Case cases[] = {{5, 2, 3, 2, 1, 5}, {1, 1, 1, 0, 0, 0}, {8, 2, 4, 3, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.materials);
    MakeLibrary(c.materials);
    CShape* shape = ShowBox(0);
    CMaterialPalette* palette = Page()->GetPalette();
    ASSERT_TRUE(palette && palette->GetSafeHwnd());
    // Called directly so that the cell counts fit the new library without waiting for a paint.
    palette->Layout();
    EXPECT_EQ(palette->m_cellsDown, c.down);
    EXPECT_EQ(palette->m_cellsAcross, c.across);
    CRect client;
    palette->GetClientRect(&client);
    if (c.materials == 1) {
      // One cell fills the area less the margins.
      const CRect cell = palette->CellRect(0, 0);
      EXPECT_EQ(cell.left, 4);
      EXPECT_EQ(cell.top, 4);
      // The sum comes to the width less 8: in an area 100 wide the cell runs from 4 to 92. The
      // bottom edge follows the same rule.
      EXPECT_EQ(cell.right, client.Width() - 8 - 4 + 4);
      EXPECT_EQ(cell.bottom, client.Height() - 8 - 4 + 4);
    }
    const CRect cell = palette->CellRect(c.clickColumn, c.clickRow);
    const CPoint middle((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    // A pick needs both the press and the release; the middle of the cell keeps the point clear of
    // its borders.
    palette->OnLButtonDown(0, middle);
    palette->OnLButtonUp(0, middle);
    EXPECT_EQ(Page()->m_nLibraryIndex, c.selects);
    // An index past the end stands for no material, so the click on the empty sixth cell takes the
    // material away from the shape.
    EXPECT_EQ(shape->GetMaterial(), c.selects < c.materials ? Entry(c.selects) : nullptr);
    // The next round deletes the library this shape points into, so the shape must let go of it
    // first.
    Forget(shape);
    AfxPumpEvents();
  }
}

TEST_F(MaterialPageTest, ThePaletteMarksThePagesMaterialAndIsIdleWithoutOne) {
  MakeLibrary(4);
  ShowBox(2);
  CMaterialPalette* palette = Page()->GetPalette();
  palette->Invalidate();
  // The palette is painted before the timer call, so the tick finds a finished layout.
  palette->UpdateWindow();
  AfxPumpEvents();
  // The handler is called directly, so exactly one tick has passed when the mark and its phase are
  // checked, whatever the real clock does.
  palette->OnTimer(6);
  EXPECT_EQ(palette->m_markedIndex, 2);
  EXPECT_EQ(palette->m_phase, 1);
  // The "NULL Material" check makes the palette ignore clicks.
  Page()->CheckDlgButton(1692, 1);
  Page()->OnCommand(1692, BN_CLICKED);
  EXPECT_FALSE(palette->IsActive());
  palette->Layout();
  const CRect cell = palette->CellRect(0, 0);
  const CPoint middle((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  palette->OnLButtonDown(0, middle);
  palette->OnLButtonUp(0, middle);
  // The click on cell 0 was ignored: the index is still the 2 the box was shown with.
  EXPECT_EQ(Page()->m_nLibraryIndex, 2);
}

TEST_F(MaterialPageTest, TheListNullMaterialAndWireframeChangeTheShape) {
  MakeLibrary(3);
  CShape* shape = ShowBox(0);
  CMatDlg* page = Page();
  EXPECT_EQ(Items(Combo(page, 1017)), (std::vector<std::string>{"m0", "m1", "m2"}));
  EXPECT_EQ(Items(Combo(page, 1396)), (std::vector<std::string>{"Solid", "Dots", "Dashes", "Dot - Dash"}));
  // A library choice gives the shape that entry.
  Combo(page, 1017)->SetCurSel(2);
  page->OnCommand(1017, CBN_SELCHANGE);
  EXPECT_EQ(shape->GetMaterial(), Entry(2));
  {
    // The export's Material is that entry, and the file is valid X3D.
    const std::string path = folder / "scene.x3d";
    doc->ExportScene(path.c_str(), 0xA2, nullptr);
    EXPECT_TRUE(conv_test::ValidX3D(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The name is searched for with its quotes, so that a longer name containing m2 would not
    // match.
    EXPECT_NE(text.str().find("'m2'"), std::string::npos) << text.str();
    // The export leaves the node; show it again.
    doc->SetCurrentNode(shape, true);
    AfxPumpEvents();
    // The sheet has been filled anew for the shape, so the page is fetched again before it is
    // used.
    page = Page();
    Sheet()->SetActivePage(page);
  }

  // Wireframe: the four settings follow the check at once.
  for (int id : {1622, 1620, 1621, 1396}) EXPECT_FALSE(Enabled(page, id)) << id;
  page->CheckDlgButton(1357, 1);
  page->OnCommand(1357, BN_CLICKED);
  EXPECT_EQ(shape->m_OptionWords[kShapeWireframe], 1);
  for (int id : {1622, 1620, 1621, 1396}) EXPECT_TRUE(Enabled(page, id)) << id;
  page->GetDlgItem(1622)->SetWindowText("3");
  page->OnCommand(1622, EN_KILLFOCUS);
  page->CheckRadioButton(1620, 1621, 1621);
  page->OnCommand(1621, BN_CLICKED);
  Combo(page, 1396)->SetCurSel(2);
  page->OnCommand(1396, CBN_SELCHANGE);
  EXPECT_EQ(shape->m_OptionWords[kShapeLineThickness], 3);
  EXPECT_EQ(shape->m_OptionWords[kShapePolygonKind], 1);
  EXPECT_EQ(shape->m_OptionWords[kShapeLineStyle], 2);
  // Changing the wireframe settings must leave the material chosen from the list in place.
  EXPECT_EQ(shape->GetMaterial(), Entry(2));

  // "NULL Material": no material, and the library controls go grey.
  page->CheckDlgButton(1692, 1);
  page->OnCommand(1692, BN_CLICKED);
  page->ApplySheet();
  EXPECT_EQ(shape->GetMaterial(), nullptr);
  for (int id : {1017, 1139, 1357, 1622, 1620, 1621, 1396}) EXPECT_FALSE(Enabled(page, id)) << id;
  // "Edit Materials" does nothing meanwhile.
  page->PressButton(1139);
  EXPECT_TRUE(responder.Dialogs().empty());

  // Showing the shape again loads the flag from it.
  doc->SetCurrentNode(nullptr, true);
  AfxPumpEvents();
  doc->SetCurrentNode(shape, true);
  AfxPumpEvents();
  EXPECT_EQ(Page()->m_bNoMaterial, 1);
}

TEST_F(MaterialPageTest, AMaterialChoiceIsOneUndoStep) {
  MakeLibrary(3);
  CShape* shape = ShowBox(0);
  Combo(Page(), 1017)->SetCurSel(1);
  Page()->OnCommand(1017, CBN_SELCHANGE);
  ASSERT_EQ(shape->GetMaterial(), Entry(1));
  // The shape is left before the Undo, so the test also shows that the step outlasts the end of
  // the editing.
  doc->SetCurrentNode(nullptr, true);
  AfxPumpEvents();
  ASSERT_TRUE(doc->CanUndo());
  doc->Undo();
  AfxPumpEvents();
  // The shape is taken from the document and not from the old pointer, since the Undo may have put
  // another object in its place.
  CNode__* restored = doc->m_pCurrentNode;
  ASSERT_TRUE(restored && restored->AsShape());
  EXPECT_EQ(static_cast<CShape*>(restored)->GetMaterial(), Entry(0));
}

TEST_F(MaterialPageTest, TheEditorRenamesClampsAndAddsMaterialsThePageThenShows) {
  MakeLibrary(2);
  CShape* shape = ShowBox(1);
  // This script runs while the button press further down is still in progress. It sees the editor
  // opened on the page's own entry, m1.
  responder.ExpectDialog(143, [&](CDialog& dlg) {
    EXPECT_EQ(Items(Combo(&dlg, 1021)), (std::vector<std::string>{"m0", "m1"}));
    CString name;
    dlg.GetDlgItem(1022)->GetWindowText(name);
    EXPECT_EQ(name, "m1");
    dlg.PressButton(1019);  // a copy of m1 at the end, now current
    // Names are made valid for the file: a leading digit gets an A in front, and the blank and the
    // exclamation mark each become an underscore, so "2 red!" ends as "A2_red_".
    Type(dlg, 1022, "2 red!");
    // Colour parts are held to 0 to 1: 1.5 is stored as 1 and -3 as 0. Blue is not typed and stays
    // the 1.0 copied from m1.
    Type(dlg, 1024, "1.5");
    Type(dlg, 1025, "-3");
    // A cancelled colour chooser keeps the typed values.
    dlg.PressButton(1073);
    dlg.PressButton(IDOK);
  });
  // Answers the colour chooser that the first script opens from inside the editor. It has to be
  // queued before the editor starts, because the outer press does not return in between.
  responder.ExpectDialog(0, [](CDialog& chooser) { chooser.PressButton(IDCANCEL); });
  Page()->PressButton(1139);
  AfxPumpEvents();
  ASSERT_EQ(doc->m_Materials.GetCount(), 3);
  CMaterial* made = Entry(2);
  EXPECT_EQ(made->m_strDefName, "A2_red_");
  EXPECT_EQ(made->m_DiffuseColor[0], 1);
  EXPECT_EQ(made->m_DiffuseColor[1], 0);
  EXPECT_DOUBLE_EQ(made->m_DiffuseColor[2], 1.0);
  // The page lists the new name at the index the editor returned, and the
  // shape takes it.
  EXPECT_EQ(Page()->m_nLibraryIndex, 2);
  EXPECT_EQ(Items(Combo(Page(), 1017)).back(), "A2_red_");
  EXPECT_EQ(Combo(Page(), 1017)->GetCurSel(), 2);
  EXPECT_EQ(shape->GetMaterial(), made);
  EXPECT_TRUE(responder.MessageBoxes().empty());
}

TEST_F(MaterialPageTest, TheEditorRefusesDeletionsThatWouldBreakTheWorld) {
  // The last material may not go, and neither may one that a shape uses. The third case deletes m0
  // while the shape uses m1 and must pass without a message.
  struct Case {
    int materials;
    int used;  // the shown shape's entry
    int deleted;
    const char* message;
  };
  const Case cases[] = {{1, 0, 0, "You may not delete ALL materials"},
                        {2, 1, 1, "That Material is in use, you may not delete it"},
                        {2, 1, 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    // Message boxes of the round before would otherwise be counted in this one.
    responder.Clear();
    MakeLibrary(c.materials);
    CShape* shape = ShowBox(c.used);
    CMaterial* doomed = Entry(c.deleted);
    responder.ExpectDialog(143, [&](CDialog& dlg) {
      auto* list = Combo(&dlg, 1021);
      // The editor opens on the shape's material, so the entry to delete is chosen explicitly; in
      // the third case the two differ.
      list->SetCurSel(c.deleted);
      dlg.OnCommand(1021, CBN_SELCHANGE);
      dlg.PressButton(1020);
      dlg.PressButton(IDOK);
    });
    Page()->PressButton(1139);
    AfxPumpEvents();
    if (c.message) {
      ASSERT_EQ(responder.MessageBoxes().size(), 1u);
      EXPECT_EQ(responder.MessageBoxes()[0].text, c.message);
      // After a refusal the same object must still stand at its old index. Where the deletion went
      // through, the count is compared instead and the old pointer is left alone.
      EXPECT_EQ(doc->GetMaterialIndex(doomed), c.deleted);
    } else {
      EXPECT_TRUE(responder.MessageBoxes().empty());
      EXPECT_EQ(doc->m_Materials.GetCount(), c.materials - 1);
    }
    Forget(shape);
  }
}

TEST_F(MaterialPageTest, EachSavedEditorChangeIsAnUndoStep) {
  MakeLibrary(2);
  ShowBox(0);
  responder.ExpectDialog(143, [&](CDialog& dlg) {
    // The shininess is changed on entry 0, the one the box was shown with.
    Type(dlg, 1033, "0.75");
    dlg.PressButton(IDOK);
  });
  Page()->PressButton(1139);
  AfxPumpEvents();
  EXPECT_DOUBLE_EQ(Entry(0)->m_dShininess, 0.75);
  ASSERT_TRUE(doc->CanUndo());
  doc->Undo();
  AfxPumpEvents();
  // MakeLibrary gives no shininess of its own, so 0.2 is the value the constructor left there.
  EXPECT_DOUBLE_EQ(Entry(0)->m_dShininess, 0.2);
}

TEST_F(MaterialPageTest, TheTexturePageEditsTheCurrentLayerAndItsTransform) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CImageTexture* texture = appearance->GetCurrentTexture();
  CTextureTransform* transform = appearance->GetCurrentTextureTransform();
  CTextureDlg* page = TexturePage();
  ASSERT_TRUE(page && texture && transform);
  // Degrees on the page, radians in the transform.
  Set(page, 1032, "90");
  // An exact comparison with the page's own conversion, whose result lies about 6e-15 above the
  // nearest double to pi/2. Writing pi/2 here would make the check fail.
  EXPECT_EQ(transform->m_dRotation, 1.5707963267949603);
  // Loading back from the node proves the other direction: the radians come out as "90" again,
  // without stray decimals.
  Sheet()->LoadFromNode();
  EXPECT_EQ(Text(page, 1032), "90");
  Set(page, 1025, "2");
  Set(page, 1036, "0.25");
  EXPECT_EQ(transform->m_Scale[0], 2);
  EXPECT_EQ(transform->m_Translation[0], 0.25);
  // The url while the page is in view; repeat and movie flags at a click.
  Set(page, 1024, "brick.jpg");
  // The const view makes sure that the url is read through the reading operator and the check
  // itself changes nothing.
  EXPECT_EQ(std::as_const(texture->m_strUrls)[0], "brick.jpg");
  page->CheckDlgButton(1411, 0);
  page->OnCommand(1411, BN_CLICKED);
  EXPECT_EQ(texture->m_nTextureFlags & kTextureRepeatS, 0);
  // The movie controls are grey as long as the layer is a still image; the check below turns them
  // on.
  EXPECT_FALSE(Enabled(page, 1414));
  page->CheckDlgButton(1413, 1);
  page->OnCommand(1413, BN_CLICKED);
  EXPECT_TRUE(texture->IsMovie());
  for (int id : {1414, 1690, 1415, 1416}) EXPECT_TRUE(Enabled(page, id)) << id;
  // One layer: no stepping, and the layer text says so.
  EXPECT_FALSE(Enabled(page, 1127));
  EXPECT_FALSE(Enabled(page, 1486));
  EXPECT_EQ(Text(page, 1552), "Layer: 1/1");
  // The drag radios choose the views' texture drag.
  page->CheckRadioButton(1074, 1077, 1075);
  page->OnCommand(1075, BN_CLICKED);
  EXPECT_EQ(Sheet()->GetActivePageEditMode(), 7);
}

TEST_F(MaterialPageTest, TheTexturePageKeepsWhatItMayNotWrite) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CImageTexture* texture = shape->GetEffectiveAppearance()->GetCurrentTexture();
  CTextureTransform* transform = shape->GetEffectiveAppearance()->GetCurrentTextureTransform();
  CTextureDlg* page = TexturePage();
  // The Material page is put in front so that the Texture page is out of view. The page's members
  // are then set directly, and ApplyToNodes returns 0 when nothing was written and 1 when
  // something was.
  Sheet()->SetActivePage(Page());
  page->LoadFromNodes(texture, transform, false);
  // A url on a page out of view is not written.
  page->m_strUrl = "elsewhere.jpg";
  EXPECT_EQ(page->ApplyToNodes(texture, transform), 0);
  EXPECT_TRUE(std::as_const(texture->m_strUrls)[0].IsEmpty());
  // Speeds closer than 1e-7 are one speed.
  page->m_speed = texture->m_dSpeed + 5e-8;
  const double speed = texture->m_dSpeed;
  EXPECT_EQ(page->ApplyToNodes(texture, transform), 0);
  EXPECT_EQ(texture->m_dSpeed, speed);
  page->m_speed = speed + 0.5;
  // The page is still out of view and the speed is written all the same: being in view matters for
  // the url, not for this value.
  EXPECT_EQ(page->ApplyToNodes(texture, transform), 1);
  EXPECT_EQ(texture->m_dSpeed, speed + 0.5);
  // Without a transform nothing is applied.
  EXPECT_EQ(page->ApplyToNodes(texture, nullptr), 0);
}

TEST_F(MaterialPageTest, ABrowsedFileInsideTheWorldsFolderIsStoredRelative) {
  MakeLibrary(1);
  // The document needs a path before the file is taken, because that path's folder is what urls
  // are made relative to. FALSE keeps the name out of the recent file list.
  doc->SetPathName((folder / "world.zvw").c_str(), FALSE);
  CShape* shape = ShowBox(0);
  Sheet()->SetActivePage(TexturePage());
  // Hands over the path as if the file dialog had returned it. The part up to the world's folder
  // is cut off, leaving "maps/wood.png".
  TexturePage()->TakeBrowsedFile((folder / "maps/wood.png").c_str());
  EXPECT_EQ(std::as_const(shape->GetEffectiveAppearance()->GetCurrentTexture()->m_strUrls)[0], "maps/wood.png");
  EXPECT_EQ(Text(TexturePage(), 1024), "maps/wood.png");
  // This path lies outside the world's folder, so it is stored whole.
  TexturePage()->TakeBrowsedFile("/elsewhere/stone.jpg");
  EXPECT_EQ(std::as_const(shape->GetEffectiveAppearance()->GetCurrentTexture()->m_strUrls)[0], "/elsewhere/stone.jpg");
}

// Needs no window or document, so it is a plain test without the fixture.
TEST(TextureLayerLines, NameTheFileAndTheKindOfEachLayer) {
  struct Case {
    const char* url;
    int mode, source, generator;
    int type;
    const char* line;
  };
  // Mode 19 makes a bump map and mode 4 a light map, while a generator makes an environment map.
  // Other blendings, by mode 7 or by source 2, are of type 4 and show the blending's name. The
  // file name starts after the last slash or backslash. A layer without url reads "Empty" and
  // names no kind, though its type is still 4.
  const Case cases[] = {
      {"brick.jpg", 0, 0, 0, 0, " 1: brick.jpg;  Diffuse"},
      {"maps/bump.png", 19, 0, 0, 1, " 1: bump.png;  BumpMap"},
      {"C:\\maps\\light.jpg", 4, 0, 0, 2, " 1: light.jpg;  LightMap"},
      {"sky.jpg", 0, 0, 1, 3, " 1: sky.jpg;  EnvMap"},
      {"x.png", 7, 0, 0, 4, " 1: x.png;  SUBTRACT"},
      {"y.png", 0, 2, 0, 4, " 1: y.png;  MODULATE"},
      {"", 7, 0, 0, 4, " 1: Empty;  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CImageTexture layer;
    layer.SetUrl(c.url, nullptr, 0);
    layer.m_nLayerMode = c.mode;
    layer.m_nLayerSource = c.source;
    layer.m_nTexGenMode = c.generator;
    EXPECT_EQ(TextureLayerType(&layer), c.type);
    EXPECT_EQ(TextureLayerLine(&layer, 0), c.line);
  }
  CImageTexture tenth;
  // Numbers count from 1 and are padded to two places, so index 9 gives "10" without the blank
  // that stands before the "1" above.
  EXPECT_EQ(TextureLayerLine(&tenth, 9), "10: Empty;  ");
}

TEST_F(MaterialPageTest, TheMultiPageBuildsTheStackTheTexturePageSteps) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CMultiTexture* multi = MultiPage();
  ASSERT_TRUE(multi);
  Sheet()->SetActivePage(multi);
  AfxPumpEvents();
  Set(multi, 1024, "brick.jpg");
  auto* list = dynamic_cast<CListBox*>(multi->GetDlgItem(1494));
  ASSERT_TRUE(list);
  CString line;
  list->GetText(0, line);
  EXPECT_EQ(line, " 1: brick.jpg;  Diffuse");
  // One layer: no deleting or moving.
  for (int id : {1496, 1386, 1387}) EXPECT_FALSE(Enabled(multi, id)) << id;
  // Two presses take the stack from one layer to three, and the newest, index 2, becomes current.
  // As the last layer it can move up but not down.
  multi->PressButton(1495);
  multi->PressButton(1495);
  ASSERT_EQ(appearance->m_Textures.GetCount(), 3);
  EXPECT_EQ(multi->m_nLayer, 2);
  EXPECT_TRUE(Enabled(multi, 1496));
  EXPECT_TRUE(Enabled(multi, 1386));
  EXPECT_FALSE(Enabled(multi, 1387));
  // The middle layer becomes an environment map: the file stays.
  list->SetCurSel(1);
  multi->OnCommand(1494, LBN_SELCHANGE);
  Combo(multi, 1553)->SetCurSel(3);
  multi->OnCommand(1553, CBN_SELCHANGE);
  auto* middle = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1));
  EXPECT_EQ(middle->m_nTexGenMode, 1);
  // No url was typed for this layer: brick.jpg came with it when it was added, and the change of
  // kind leaves it there.
  EXPECT_EQ(std::as_const(middle->m_strUrls)[0], "brick.jpg");
  list->GetText(1, line);
  EXPECT_EQ(line, " 2: brick.jpg;  EnvMap");
  Combo(multi, 1553)->SetCurSel(0);
  multi->OnCommand(1553, CBN_SELCHANGE);
  EXPECT_EQ(middle->m_nTexGenMode, 0);
  // Moving it up takes its transform along.
  auto* middleTransform = ListGetAtIndex(appearance->m_TextureTransforms, 1);
  multi->PressButton(1386);
  EXPECT_EQ(ListGetAtIndex(appearance->m_Textures, 0), middle);
  EXPECT_EQ(ListGetAtIndex(appearance->m_TextureTransforms, 0), middleTransform);
  EXPECT_EQ(multi->m_nLayer, 0);
  EXPECT_FALSE(Enabled(multi, 1386));

  // The Texture page edits the Multi page's layer and steps the stack.
  CTextureDlg* texture = TexturePage();
  Sheet()->SetActivePage(texture);
  AfxPumpEvents();
  // Both pages share the current layer: the moved layer at index 0 on the Multi page is layer 1 of
  // 3 here.
  EXPECT_EQ(Text(texture, 1552), "Layer: 1/3");
  EXPECT_TRUE(Enabled(texture, 1127));
  texture->PressButton(1127);
  EXPECT_EQ(Sheet()->GetTextureLayer(shape), 1);
  EXPECT_EQ(Text(texture, 1552), "Layer: 2/3");
  // 45 degrees are 0.785398 radians and must go to the transform at index 1, while the one at
  // index 0 stays 0.
  Set(texture, 1032, "45");
  auto* second = static_cast<CTextureTransform*>(ListGetAtIndex(appearance->m_TextureTransforms, 1));
  EXPECT_NEAR(second->m_dRotation, 0.785398, 1e-6);
  EXPECT_EQ(static_cast<CTextureTransform*>(ListGetAtIndex(appearance->m_TextureTransforms, 0))->m_dRotation, 0);
  // Previous from the first layer wraps to the last.
  texture->PressButton(1486);
  texture->PressButton(1486);
  EXPECT_EQ(Sheet()->GetTextureLayer(shape), 2);

  // Delete removes the current layer.
  Sheet()->SetActivePage(multi);
  // Removes index 2, the layer stepped to on the Texture page. Two layers remain and the first is
  // current, not the one before the deleted layer.
  multi->PressButton(1496);
  EXPECT_EQ(appearance->m_Textures.GetCount(), 2);
  EXPECT_EQ(multi->m_nLayer, 0);
}

TEST_F(MaterialPageTest, TheAdvancedDialogSetsTheBlendingOfTheLayer) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CMultiTexture* multi = MultiPage();
  Sheet()->SetActivePage(multi);
  AfxPumpEvents();
  // Control ids hold within one window: 1025 is a scale on the Texture page and a url box in this
  // dialog.
  responder.ExpectDialog(417, [&](CDialog& dlg) {
    EXPECT_FALSE(Enabled(&dlg, 1399));
    EXPECT_FALSE(Enabled(&dlg, 1025));
    Combo(&dlg, 1396)->SetCurSel(7);
    dlg.OnCommand(1396, CBN_SELCHANGE);
    dlg.CheckDlgButton(1856, 1);
    dlg.OnCommand(1856, BN_CLICKED);
    EXPECT_TRUE(Enabled(&dlg, 1399));
    // The second radio asks for six separate faces, so the face boxes open and the box for a
    // single image goes grey.
    dlg.CheckRadioButton(1426, 1427, 1427);
    dlg.OnCommand(1427, BN_CLICKED);
    EXPECT_TRUE(Enabled(&dlg, 1025));
    EXPECT_FALSE(Enabled(&dlg, 1024));
    Combo(&dlg, 1399)->SetCurSel(3);
    dlg.GetDlgItem(1025)->SetWindowText("front.jpg");
    // Box 1025 fills url 0 and box 1030 url 5, the first and the last of the six faces.
    dlg.GetDlgItem(1030)->SetWindowText("bottom.jpg");
    dlg.PressButton(IDOK);
  });
  multi->PressButton(1497);
  CImageTexture* layer = shape->GetEffectiveAppearance()->GetCurrentTexture();
  EXPECT_EQ(layer->m_nLayerMode, 7);
  EXPECT_EQ(layer->m_nTexGenMode, 4);
  EXPECT_EQ(layer->m_nEnvMapForm, 1);
  EXPECT_EQ(std::as_const(layer->m_strUrls)[0], "front.jpg");
  EXPECT_EQ(std::as_const(layer->m_strUrls)[5], "bottom.jpg");
  EXPECT_EQ(Combo(multi, 1553)->GetCurSel(), 3);
}

TEST_F(MaterialPageTest, InitWithOnlyABumpMapKeepsOneLayerAndAppendsTheBumpCopy) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CMultiTexture* multi = MultiPage();
  ASSERT_TRUE(multi);
  Sheet()->SetActivePage(multi);
  AfxPumpEvents();
  // A diffuse layer followed by a light map.
  Set(multi, 1024, "brick.jpg");
  multi->PressButton(1495);
  auto* light = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1));
  ASSERT_EQ(multi->m_nLayer, 1);
  // Turns the added layer into a light map, which sets its mode to 4. The url is typed afterwards,
  // so the two layers name different files.
  Combo(multi, 1553)->SetCurSel(2);
  multi->OnCommand(1553, CBN_SELCHANGE);
  Set(multi, 1024, "light.jpg");
  ASSERT_EQ(light->m_nLayerMode, 4);
  EXPECT_TRUE(Enabled(multi, 1500));
  responder.ExpectDialog(419, [&](CDialog& dlg) {
    // Filled from the stack: the diffuse and the light-map kinds.
    EXPECT_EQ(dlg.IsDlgButtonChecked(1562), 1u);
    EXPECT_EQ(Text(&dlg, 1563), "brick.jpg");
    EXPECT_EQ(dlg.IsDlgButtonChecked(1570), 1u);
    EXPECT_EQ(Text(&dlg, 1571), "light.jpg");
    EXPECT_FALSE(Enabled(&dlg, 1567));
    // These two checks are cleared silently. The single command for 1566 must therefore make the
    // dialog read all its checks, which the grey box 1563 confirms.
    dlg.CheckDlgButton(1562, 0);
    dlg.CheckDlgButton(1570, 0);
    dlg.CheckDlgButton(1566, 1);
    dlg.OnCommand(1566, BN_CLICKED);
    EXPECT_TRUE(Enabled(&dlg, 1567));
    EXPECT_FALSE(Enabled(&dlg, 1563));
    dlg.GetDlgItem(1567)->SetWindowText("bump.jpg");
    dlg.PressButton(IDOK);
  });
  multi->PressButton(1500);
  // The stack is not just the bump map: one layer is kept in front of it, with as many transforms
  // as textures.
  ASSERT_EQ(appearance->m_Textures.GetCount(), 2);
  ASSERT_EQ(appearance->m_TextureTransforms.GetCount(), 2);
  auto* first = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 0));
  auto* second = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1));
  // The layer kept is the former light map object. Its mode stays 4 although its kind was
  // unchecked, and its url is emptied.
  EXPECT_EQ(first, light);
  EXPECT_EQ(first->m_nLayerMode, 4);
  EXPECT_EQ(std::as_const(first->m_strUrls)[0], "");
  EXPECT_EQ(second->m_nLayerMode, kBumpMapLayerMode);
  EXPECT_EQ(std::as_const(second->m_strUrls)[0], "bump.jpg");
  auto* list = dynamic_cast<CListBox*>(multi->GetDlgItem(1494));
  ASSERT_EQ(list->GetCount(), 2);

  // Cancel changes nothing.
  responder.ExpectDialog(419, [&](CDialog& dlg) { dlg.PressButton(IDCANCEL); });
  multi->PressButton(1500);
  EXPECT_EQ(appearance->m_Textures.GetCount(), 2);
}

TEST_F(MaterialPageTest, AudioParamsEditTheMovieSoundOfAMovieWithAudio) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CTextureDlg* texture = TexturePage();
  ASSERT_TRUE(texture);
  Sheet()->SetActivePage(texture);
  AfxPumpEvents();
  // The sound button needs both checks, movie and audio: it stays grey with neither and with the
  // movie alone.
  EXPECT_FALSE(Enabled(texture, 1816));
  texture->CheckDlgButton(1413, 1);
  texture->OnCommand(1413, BN_CLICKED);
  EXPECT_FALSE(Enabled(texture, 1816));
  texture->CheckDlgButton(1416, 1);
  texture->OnCommand(1416, BN_CLICKED);
  EXPECT_TRUE(Enabled(texture, 1816));
  responder.ExpectDialog(474, [&](CDialog& dlg) {
    EXPECT_EQ(Text(&dlg, 1043), "1");
    dlg.GetDlgItem(1043)->SetWindowText("0.5");
    dlg.GetDlgItem(1040)->SetWindowText("250");
    dlg.PressButton(IDOK);
  });
  texture->PressButton(1816);
  const CMovieSoundSettings& sound = shape->GetEffectiveAppearance()->GetCurrentTexture()->GetMovieSound();
  EXPECT_EQ(sound.m_dSoundIntensity, 0.5);
  EXPECT_EQ(sound.m_dSoundMaxFront, 250.0);
  // The front minimum was not typed and keeps its 10, so closing the dialog writes back the
  // untouched values unchanged.
  EXPECT_EQ(sound.m_dSoundMinFront, 10.0);
}

}  // namespace

TEST_F(MaterialPageTest, GenEnvMapPutsTheRenderedCubeMapOnANewEnvironmentLayer) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CMultiTexture* multi = MultiPage();
  ASSERT_TRUE(multi);
  Sheet()->SetActivePage(multi);
  AfxPumpEvents();
  Set(multi, 1024, "brick.jpg");
  ASSERT_EQ(appearance->m_Textures.GetCount(), 1);
  EXPECT_TRUE(Enabled(multi, 1498));
  // This local string hides the fixture's folder of the same name. The images go to TMPDIR, or to
  // /tmp when that is not set.
  const CString folder = CString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const CString chosen = folder + "/Env_cubemap.jpg";

  // Cancel in the generator's dialog changes nothing and asks for no file.
  responder.ExpectDialog(381, [&](CDialog& dlg) { dlg.PressButton(IDCANCEL); });
  multi->PressButton(1498);
  EXPECT_EQ(appearance->m_Textures.GetCount(), 1);
  // The script was used up, so the dialog did open; a file dialog would have needed a second
  // script.
  EXPECT_EQ(responder.PendingDialogScripts(), 0);

  // Two dialogs follow each other within one press, the generator's and the file chooser's, so
  // both scripts are queued beforehand.
  responder.ExpectDialog(381, [&](CDialog& dlg) {
    // First opening: a cube map of 256 pixels.
    EXPECT_EQ(dlg.IsDlgButtonChecked(1427), 1u);
    EXPECT_EQ(Text(&dlg, 1428), "256");
    // Below the smallest size allowed: 10 is raised to 16, as the next opening shows.
    dlg.SetDlgItemText(1428, "10");
    dlg.PressButton(IDOK);
  });
  responder.ExpectDialog(0, [&](CDialog& dlg) {
    auto& file = dynamic_cast<CFileDialog&>(dlg);
    file.SetChosenPath(chosen);
    dlg.PressButton(IDOK);
  });
  multi->PressButton(1498);
  // The environment layer is added behind the existing one and becomes current, at index 1.
  ASSERT_EQ(appearance->m_Textures.GetCount(), 2);
  auto* layer = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1));
  EXPECT_EQ(multi->m_nLayer, 1);
  EXPECT_EQ(layer->m_nTexGenMode, 4);
  EXPECT_EQ(layer->m_nEnvMapForm, 1);
  // The chosen name is a pattern for six files: the face is inserted before the extension. The
  // front face is url 0 and the bottom face url 5.
  EXPECT_TRUE(std::as_const(layer->m_strUrls)[0].Find("Env_cubemap_front.jpg") >= 0);
  EXPECT_TRUE(std::as_const(layer->m_strUrls)[5].Find("Env_cubemap_bottom.jpg") >= 0);
  // The clamped size is what the dialog shows next time.
  responder.ExpectDialog(381, [&](CDialog& dlg) {
    EXPECT_EQ(Text(&dlg, 1428), "16");
    dlg.PressButton(IDCANCEL);
  });
  multi->PressButton(1498);
  EXPECT_EQ(appearance->m_Textures.GetCount(), 2);
}

TEST_F(MaterialPageTest, GenBumpMapProposesTheBaseImagesNameAndPutsTheBumpLayerFirst) {
  MakeLibrary(1);
  CShape* shape = ShowBox(0);
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CMultiTexture* multi = MultiPage();
  ASSERT_TRUE(multi);
  Sheet()->SetActivePage(multi);
  AfxPumpEvents();
  Set(multi, 1024, "wood.jpg");
  auto* plain = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 0));
  // The plain layer shows a loaded wood.jpg of 64 x 32.
  RGBImageRec wood;
  wood.m_path = "/somewhere/wood.jpg";
  wood.m_nSourceWidth = 64;
  wood.m_nSourceHeight = 32;
  plain->m_pImage = &wood;
  EXPECT_TRUE(Enabled(multi, 1499));

  // Cancel leaves the appearance without settings and the stack as it was.
  responder.ExpectDialog(415, [&](CDialog& dlg) {
    // The proposed name is the base image's name without its folder, with "_bumpmap" put before
    // the extension.
    EXPECT_EQ(Text(&dlg, 1534), "wood_bumpmap.jpg");
    dlg.PressButton(IDCANCEL);
  });
  multi->PressButton(1499);
  EXPECT_EQ(appearance->m_pBumpMap, nullptr);
  EXPECT_EQ(appearance->m_Textures.GetCount(), 1);

  const CString folder = CString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const CString output = folder + "/wood_bumpmap.jpg";
  responder.ExpectDialog(415, [&](CDialog& dlg) {
    // The proposal is replaced by a full path, so that the result is written to the temporary
    // folder.
    dlg.SetDlgItemText(1534, output);
    dlg.PressButton(IDOK);
  });
  multi->PressButton(1499);
  // Taken back before the local record goes out of scope; the layer lives on in the document and
  // would otherwise point to a dead object.
  plain->m_pImage = nullptr;
  auto* settings = dynamic_cast<CBumpMapData*>(appearance->m_pBumpMap);
  ASSERT_TRUE(settings);
  // The size is not typed anywhere: 64 by 32 comes from the source size of the plain layer's
  // image.
  EXPECT_EQ(settings->m_nWidth, 64);
  EXPECT_EQ(settings->m_nHeight, 32);
  ASSERT_EQ(appearance->m_Textures.GetCount(), 2);
  // The bump layer goes in at the front, unlike the environment layer, so the plain layer moves
  // from index 0 to 1 as the same object.
  auto* bump = static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 0));
  EXPECT_EQ(bump->m_nLayerMode, kBumpMapLayerMode);
  EXPECT_EQ(bump->m_nTexGenMode, 0);
  EXPECT_TRUE(std::as_const(bump->m_strUrls)[0].Find("wood_bumpmap.jpg") >= 0);
  EXPECT_EQ(multi->m_nLayer, 0);
  EXPECT_EQ(static_cast<CImageTexture*>(ListGetAtIndex(appearance->m_Textures, 1)), plain);
}
