// The appearance writers: media urls and the dependent-file lists, the
// multi-texture form with its material, cube maps and movies, the VRML97
// warning; and the write-read-write of Shape appearances through the
// studio's classic reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/import/import_test_support.h"
#include "writer_fixture.h"

namespace {

// Plain substring search: case counts, and so do the blanks and line breaks inside the part.
// Expectations that span lines therefore also fix the indentation the writer uses.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The cast is unchecked and the list must not be empty. The tests below add no first texture
// themselves: they build a CShape on the appearance and only then ask for the head of the list.
CImageTexture* FirstTexture(CAppearance* appearance) {
  return static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
}

// Appends one texture and one texture transform together, so the nth entry of one list belongs to
// the nth entry of the other. Tests that look up a transform by position rely on this pairing.
// Only url slot 0 is filled.
CImageTexture* AddTexture(CAppearance* appearance, const char* url) {
  auto* texture = new CImageTexture;
  texture->m_strUrls[0] = url;
  texture->SetParent(appearance);
  appearance->m_Textures.AddTail(texture);
  auto* transform = new CTextureTransform;
  transform->SetParent(appearance);
  appearance->m_TextureTransforms.AddTail(transform);
  return texture;
}

TEST(MediaUrls, EachKindOfUrlIsWrittenAndListed) {
  struct Case {
    const char* url;
    const char* written;  // "" when no url field
    const char* dependent;
    const char* copied;
  };
  const Case cases[] = {
      {"C:\\maps\\wood.jpg", "\"wood.jpg\"", "C:\\maps\\wood.jpg", ""},
      {"textures\\stone.png", "\"textures/stone.png\"", "", "textures/stone.png"},
      {"urn:web3d:media:textures/nature/leaf.jpg", "\"leaf.jpg\"", "urn:web3d:media:textures/nature/leaf.jpg", ""},
      {"URN:web3d:media:textures/nature/bark.jpg", "\"bark.jpg\"", "URN:web3d:media:textures/nature/bark.jpg", ""},
      {"HTTP://example.org/a.png", "\"HTTP://example.org/a.png\"", "", ""},
      {"/home/user/pic.png", "\"pic.png\"", "/home/user/pic.png", ""},
      {"", "", "", ""},
  };
  // Each row gets a fresh writer, so the head of a file list can only come from that row. An
  // absolute path is cut to its file name and listed as dependent, as C:\maps\wood.jpg becomes
  // wood.jpg; a relative path keeps its folders with forward slashes and goes to the copy list; an
  // http url stays whole and enters neither list. The scheme is recognised in capitals too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    MemoryWriter w(false);
    w->WriteMediaUrlField(c.url, "http://remote/x.png", false, "url");
    // An empty list is turned into an empty string before comparing, so "" in the table means that
    // nothing was listed and GetHead never runs on an empty list.
    EXPECT_EQ(w->m_DependentFiles.IsEmpty() ? std::string() : std::string(w->m_DependentFiles.GetHead()), c.dependent);
    EXPECT_EQ(w->m_CopyFiles.IsEmpty() ? std::string() : std::string(w->m_CopyFiles.GetHead()), c.copied);
    std::string text = w.Text();
    // Cuts from the first quote to the last, quotes included, so a second url would widen the cut
    // and break the comparison. Empty text is handled first because substr would throw when find
    // returns npos.
    EXPECT_EQ(text.empty() ? std::string() : text.substr(text.find('"'), text.rfind('"') - text.find('"') + 1),
              c.written);
  }
  // An empty url writes no second url either.
  MemoryWriter w(true);
  w->WriteMediaUrlField("", "http://remote/x.png", true, "url");
  EXPECT_EQ(w.Text(), "");
}

TEST(MediaUrls, TwoDependentFilesOfOneNameGetTwoNames) {
  MemoryWriter w(false);
  w->WriteMediaUrlField("C:\\a\\wood.jpg", "", false, "url");
  w->WriteMediaUrlField("C:\\b\\wood.jpg", "", false, "url");
  // The first path comes again after another file took wood_2.jpg, and it must get its old name
  // wood.jpg back. The name belongs to the full path, not to the order of calls, so the three
  // calls have to share one writer.
  w->WriteMediaUrlField("C:\\a\\wood.jpg", "", false, "url");
  std::string text = w.Text();
  EXPECT_EQ(text, "url [\n \"wood.jpg\"\n]\nurl [\n \"wood_2.jpg\"\n]\nurl [\n \"wood.jpg\"\n]\n");
}

TEST(AppearanceWriters, TextureWithOnlyAnAdditionalUrlWritesNoUrl) {
  CMaterial material;
  material.m_strDefName = "M";
  auto* appearance = new CAppearance(&material);
  CShape shape(new CBox, appearance);
  CImageTexture* texture = FirstTexture(appearance);
  // Only the additional url is set up; slot 0 stays as constructed. The node itself is still
  // expected, with an empty body.
  texture->m_bUseAdditionalUrl = 1;
  texture->m_strUrlEdit = "http://example.org/t.png";
  MemoryWriter w(false);
  w->PushDefScope();
  texture->Write(&w.Get());
  EXPECT_EQ(w.Text(), "texture ImageTexture {\n}\n");
}

TEST(AppearanceWriters, MultiTextureMaterialAndLayers) {
  CMaterial material;
  material.m_strDefName = "Wood";
  auto* appearance = new CAppearance(&material);
  CShape first(new CBox, appearance);
  first.m_strDefName = "First";
  // Of the three textures the middle one has no source, so two layers remain. Its mode and its
  // transform must vanish with it, or the later layers would be paired with the wrong entries.
  FirstTexture(appearance)->m_strUrls[0] = "a.png";
  AddTexture(appearance, "");  // no source
  CImageTexture* third = AddTexture(appearance, "c.png");
  // Mode 8 is the one expected as ADDSMOOTH, while the first texture keeps its initial mode and
  // comes out as MODULATE.
  third->m_nLayerMode = 8;
  auto* transforms = &appearance->m_TextureTransforms;
  // The three rotations serve as marks that tell the transforms apart in the text: 0.5 and 0.9
  // must appear, and 0.7, which belongs to the texture without a source, must not.
  static_cast<CTextureTransform*>(transforms->GetHead())->m_dRotation = 0.5;
  static_cast<CTextureTransform*>(transforms->GetAt(transforms->FindIndex(1)))->m_dRotation = 0.7;
  static_cast<CTextureTransform*>(transforms->GetTail())->m_dRotation = 0.9;
  // The second Shape has its own appearance and a different second texture but the same material.
  // That the material comes back as USE Wood_mut shows that the shared name depends on the
  // material and not on the appearance.
  auto* otherAppearance = new CAppearance(&material);
  CShape second(new CBox, otherAppearance);
  FirstTexture(otherAppearance)->m_strUrls[0] = "a.png";
  AddTexture(otherAppearance, "b.png");

  MemoryWriter w(false);
  w->PushDefScope();
  first.Write(&w.Get());
  second.Write(&w.Get());
  std::string text = w.Text();
  EXPECT_TRUE(Has(text, "mode [\n    \"MODULATE\"\n    \"ADDSMOOTH \"\n   ]\n")) << text;
  EXPECT_TRUE(Has(text, "material DEF Wood_mut Material {")) << text;
  EXPECT_TRUE(Has(text, "diffuseColor 1 1 1")) << text;
  EXPECT_TRUE(Has(text, "rotation 0.500")) << text;
  EXPECT_FALSE(Has(text, "rotation 0.700")) << text;
  EXPECT_TRUE(Has(text, "rotation 0.900")) << text;
  EXPECT_TRUE(Has(text, "material USE Wood_mut")) << text;

  // In VRML97 one warning, and the current texture alone.
  MemoryWriter v(false, false);
  // A new writer starts without the DEF names and messages of the first one, so the same Shape is
  // written in full again.
  v->PushDefScope();
  first.Write(&v.Get());
  std::string vrml = v.Text();
  // Comparing the whole message buffer checks the wording and the number of warnings at once; a
  // search for a part would also accept the warning written twice.
  EXPECT_EQ(std::string(v->m_strMessages),
            "Warning:  First Contains MultiTextures\r\nMultiTextures are not supported in the VRML Node Set\r\n"
            "MultiTexture will be skipped\r\n\r\n");
  EXPECT_FALSE(Has(vrml, "MultiTexture")) << vrml;
  EXPECT_TRUE(Has(vrml, "\"a.png\"")) << vrml;
  EXPECT_FALSE(Has(vrml, "\"c.png\"")) << vrml;
}

// A wireframe Shape is written with the face set of its geometry's mesh: a
// temporary one for a primitive, released once written; a face set without
// subdivision is its own. The generic conversion skips such face sets.
TEST(AppearanceWriters, WireframeShapesWriteTheirMeshAsAFaceSet) {
  CMaterial material;
  material.m_strDefName = "Paint";
  auto* box = new CBox(2, 2, 2, nullptr);
  CShape boxShape(box, new CAppearance(&material));
  boxShape.m_nFlags |= kNodeFlagWireframe;
  CFaces* mesh = boxShape.GetExportGeometry(nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_NE(static_cast<CNode__*>(mesh), boxShape.m_pGeometry);
  // A box has eight corners, so fewer points cannot describe it; the bound leaves room for a finer
  // mesh.
  EXPECT_GE(mesh->m_pointCount, 8);
  // Releasing clears m_pExportGeometry and must leave the Shape's real geometry in place.
  boxShape.ReleaseExportGeometry();
  EXPECT_EQ(boxShape.m_pExportGeometry, nullptr);
  EXPECT_EQ(boxShape.m_pGeometry, box);

  auto* faces = new CFaces;
  CShape faceShape(faces, new CAppearance(&material));
  faceShape.m_nFlags |= kNodeFlagWireframe;
  // Here the mesh is the Shape's own geometry, so the release has to tell it from a temporary one.
  // Deleting it would leave m_pGeometry dangling, and the Shape is written again further down.
  EXPECT_EQ(faceShape.GetExportGeometry(nullptr), faces);
  faceShape.ReleaseExportGeometry();
  EXPECT_EQ(faceShape.m_pGeometry, faces);  // not deleted

  MemoryWriter w(false);
  w->PushDefScope();
  boxShape.Write(&w.Get());
  faceShape.Write(&w.Get());
  // Write fetches and releases the mesh by itself, so no temporary face set may remain on the
  // Shape afterwards.
  EXPECT_EQ(boxShape.m_pExportGeometry, nullptr);
  EXPECT_TRUE(Has(w.Text(), "Paint_wire")) << w.Text();
  EXPECT_TRUE(box->WriteAsFaceSet(&w.Get(), true, true));
  EXPECT_FALSE(faces->WriteAsFaceSet(&w.Get(), true, true));
}

TEST(AppearanceWriters, CubeMapAndMovieTextures) {
  CImageTexture cube;
  cube.m_nTexGenMode = 1;
  cube.m_nEnvMapForm = 1;
  // With both repeat flags cleared an ordinary image texture has repeat fields to write, since
  // their default is TRUE; the cube map must still write none.
  cube.m_nTextureFlags = 0;
  // Slots 0, 1, 4 and 5 are the front, back, top and bottom faces. Slots 2 and 3 stay empty, so
  // left and right must be missing from the output.
  for (int face : {0, 1, 4, 5}) cube.m_strUrls[face] = "face.png";
  MemoryWriter w(true);
  w->PushDefScope();
  cube.Write(&w.Get());
  std::string xml = w.Text();
  EXPECT_EQ(xml.find("repeat"), std::string::npos) << xml;
  for (const char* face : {"front", "back", "top", "bottom"})
    EXPECT_TRUE(Has(xml, std::string("containerField='") + face + "'")) << face;
  EXPECT_FALSE(Has(xml, "'left'") || Has(xml, "'right'"));

  CMaterial material;
  auto* appearance = new CAppearance(&material);
  CShape shape(new CBox, appearance);
  shape.m_strDefName = "Screen";
  CImageTexture* movie = FirstTexture(appearance);
  movie->m_strUrls[0] = "clip.mpg";
  movie->m_nTextureFlags |= kTextureMovie;
  // A speed only 0.0005 away from the default of 1 counts as the default, so the field is left
  // out.
  movie->m_dSpeed = 1.0005;
  movie->MovieSound().m_bMovieSound = 1;
  MemoryWriter m(true);
  m->PushDefScope();
  shape.Write(&m.Get());
  std::string text = m.Text();
  EXPECT_FALSE(Has(text, "speed")) << text;
  EXPECT_TRUE(Has(text, "<MovieTexture DEF='MovieTexture_Screen'")) << text;
  EXPECT_TRUE(Has(text, "USE='MovieTexture_Screen'")) << text;
  // The Sound refers to the movie by USE, and the DEF stands inside the Shape, so the Sound has to
  // follow the closed Shape.
  EXPECT_LT(text.find("</Shape>"), text.find("<Sound")) << text;
}

// Write-read-write through the classic reader: the written appearance of a
// Shape reads back to the same values and writes the same text again.
TEST(AppearanceWriters, ClassicAppearanceReadsBackToTheSameValues) {
  CMaterial material;
  // Quotes, angle brackets, an ampersand and a two-byte UTF-8 letter make the name a hard one to
  // write. The result is not compared by itself; the reader must accept it and the second write
  // must give the same text.
  material.m_strDefName = "Odd_'\"<>&_\xc3\xa9";
  material.m_dTransparency = 0.25;
  material.m_dShininess = 0.75;
  double emissive[3] = {0.125, 0.5, 1};
  for (int i = 0; i < 3; ++i) material.m_EmissiveColor[i] = emissive[i];
  auto* appearance = new CAppearance(&material);
  CShape shape(new CBox, appearance);
  CImageTexture* texture = FirstTexture(appearance);
  texture->m_strUrls[0] = "maps/stone & \"moss\".png";
  // Only the T flag is cleared, so swapping or losing one of the two directions shows up after
  // reading.
  texture->m_nTextureFlags &= ~kTextureRepeatT;
  auto* transform = static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetHead());
  // The checks after reading give the order of these arguments: the second is the y scale 3, the
  // third the rotation 0.25 and the last the y translation -1. The x and y values differ so that
  // an exchange would be noticed.
  transform->SetValues(2, 3, 0.25, 0.5, 0.5, 0.125, -1);

  // Each call uses its own writer and DEF scope. With a shared one the second appearance could
  // meet names already taken, and the two texts could not be compared.
  auto writeAppearance = [](CAppearance* a) {
    MemoryWriter w(false);
    w->PushDefScope();
    a->WriteAppearance(&w.Get());
    return w.Text();
  };
  const std::string first = writeAppearance(appearance);
  CVrmlDoc document;
  document.OnNewDocument();
  // The appearance text is only a fragment, so a header, a Shape and a geometry are put around it
  // to make a complete world for the reader.
  ImportRun run = ImportText(document, "#X3D V3.0 utf8\nPROFILE Immersive\nShape {\n" + first + "geometry Box {}\n}\n",
                             "appearance.x3dv");
  ASSERT_TRUE(run.group) << (run.messages.empty() ? "" : run.messages.front());
  CNode__* found = nullptr;
  CObList stack;
  stack.AddTail(run.group);
  // Searches breadth first, as children join at the tail, and stops at the first Shape. The test
  // thus does not depend on how deep the import places it.
  while (!stack.IsEmpty() && !found) {
    auto* node = static_cast<CNode__*>(stack.RemoveHead());
    if (node->m_nNodeKind == kNodeShape) found = node;
    CObList children;
    node->CollectChildren(children, true);
    stack.AddTail(&children);
  }
  ASSERT_TRUE(found);
  auto* read = static_cast<CShape*>(found);
  ASSERT_TRUE(read->m_pAppearance && read->m_pAppearance->m_pMaterial);
  CMaterial* readMaterial = read->m_pAppearance->m_pMaterial;
  EXPECT_NEAR(readMaterial->m_dTransparency, 0.25, 1e-3);
  EXPECT_NEAR(readMaterial->m_dShininess, 0.75, 1e-3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(readMaterial->m_EmissiveColor[i], emissive[i], 1e-5);
  CImageTexture* readTexture = FirstTexture(read->m_pAppearance);
  EXPECT_EQ(std::string(readTexture->m_strUrls[0]), "maps/stone & \"moss\".png");
  // Masking with both repeat bits and expecting S alone proves that S survived and T stayed
  // cleared, whatever the other flags hold.
  EXPECT_EQ(readTexture->m_nTextureFlags & (kTextureRepeatS | kTextureRepeatT), kTextureRepeatS);
  auto* readTransform = static_cast<CTextureTransform*>(read->m_pAppearance->m_TextureTransforms.GetHead());
  EXPECT_NEAR(readTransform->m_dRotation, 0.25, 1e-3);
  EXPECT_NEAR(readTransform->m_Scale[1], 3, 1e-5);
  EXPECT_NEAR(readTransform->m_Translation[1], -1, 1e-5);
  // Equal text also covers what the value checks above leave out, such as the DEF name of the
  // material.
  EXPECT_EQ(writeAppearance(read->m_pAppearance), first);
  delete run.group;
}


// A texture and a texture transform that a second Appearance USEs come back
// as USEs of their DEFs, and the Shape with the USE counts as textured.
TEST(AppearanceWriters, UsedTexturesAndTransformsAreWrittenAsUses) {
  CVrmlDoc document;
  document.OnNewDocument();
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "Shape { appearance Appearance { texture DEF Wood ImageTexture { url \"wood.png\" }\n"
                             "  textureTransform DEF Twice TextureTransform { scale 2 2 } } geometry Box {} }\n"
                             "Shape { appearance Appearance { texture USE Wood textureTransform USE Twice }\n"
                             "  geometry Sphere {} }\n",
                             "uses.wrl");
  ASSERT_TRUE(run.group) << (run.messages.empty() ? "" : run.messages.front());
  std::vector<CShape*> shapes;
  CObList stack;
  stack.AddTail(run.group);
  // Unlike the search above, this walk runs to the end and collects the Shapes. Siblings keep
  // their order, so shapes[0] holds the DEFs and shapes[1] the USEs.
  while (!stack.IsEmpty()) {
    auto* node = static_cast<CNode__*>(stack.RemoveHead());
    if (node->m_nNodeKind == kNodeShape) shapes.push_back(static_cast<CShape*>(node));
    CObList children;
    node->CollectChildren(children, true);
    stack.AddTail(&children);
  }
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(shapes[1]->HasTexture());
  for (bool xml : {false, true}) {
    MemoryWriter w(xml);
    w->PushDefScope();
    // Both appearances go through one writer in file order, because the second can only become a
    // USE once the first has written the DEF.
    for (CShape* shape : shapes) shape->m_pAppearance->WriteAppearance(&w.Get());
    const std::string text = w.Text();
    if (xml) {
      // The closing slash right after the USE is part of the expectation: the element may carry no
      // url and no content.
      EXPECT_TRUE(Has(text, "containerField='texture'\n  USE='Wood'/>")) << text;
      EXPECT_TRUE(Has(text, "containerField='textureTransform'\n  USE='Twice'/>")) << text;
    } else {
      EXPECT_TRUE(Has(text, "texture USE Wood")) << text;
      EXPECT_TRUE(Has(text, "textureTransform USE Twice")) << text;
    }
  }
  delete run.group;
}

}  // namespace
