// The leaf node classes: defaults that later code relies on, the light's
// category, background colour sorting, the appearance's layer lookups, the
// shape's texture questions and what the destructors give up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "studio/scene/appearance.h"
#include "studio/scene/gl_name_queue.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

TEST(LeafDefaults, MaterialAndClampedValues) {
  CMaterial m;
  EXPECT_EQ(m.m_nNodeKind, kNodeMaterial);
  EXPECT_STREQ(m.m_strDefName, "material");
  EXPECT_DOUBLE_EQ(m.m_dAmbientIntensity, 0.2);
  EXPECT_DOUBLE_EQ(m.m_DiffuseColor[1], 0.8);
  EXPECT_DOUBLE_EQ(m.m_dShininess, 0.2);
  EXPECT_FALSE(m.IsChildNode());
  EXPECT_EQ(m.GetTreeImage(0), 66);

  // Values outside 0 to 1 are clamped when set: 1.5 becomes 1, -0.2 becomes 0, and the
  // transparency of 2 becomes 1.
  const double diffuse[3] = {1.5, -0.2, 0.5};
  const double transparency = 2;
  const int option = 3;
  // Values are passed by pointer so that null can mean "not given". The ambient intensity is null
  // here and keeps its default of 0.2.
  CMaterial given("Glass", nullptr, diffuse, nullptr, nullptr, nullptr, &transparency, &option);
  EXPECT_STREQ(given.m_strDefName, "Glass");
  EXPECT_DOUBLE_EQ(given.m_DiffuseColor[0], 1.0);
  EXPECT_DOUBLE_EQ(given.m_DiffuseColor[1], 0.0);
  EXPECT_DOUBLE_EQ(given.m_DiffuseColor[2], 0.5);
  EXPECT_DOUBLE_EQ(given.m_dTransparency, 1.0);
  EXPECT_EQ(given.m_nOption, 3);
  EXPECT_DOUBLE_EQ(given.m_dAmbientIntensity, 0.2);

  CMaterial copy(&given);
  EXPECT_STREQ(copy.m_strDefName, "Glass");
  EXPECT_DOUBLE_EQ(copy.m_DiffuseColor[2], 0.5);
  EXPECT_EQ(copy.m_nOption, 3);
  // The same values again are no change.
  EXPECT_EQ(copy.SetFields(nullptr, given.m_DiffuseColor, nullptr, nullptr, nullptr, nullptr, nullptr, "Glass"), 0);
  // Null arguments leave their fields alone, so the name is the only difference, and that is
  // enough to report a change.
  EXPECT_EQ(copy.SetFields(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Other"), 1);
}

TEST(LeafDefaults, TextureAndTransform) {
  CImageTexture t;
  EXPECT_EQ(t.m_nNodeKind, kNodeImageTexture);
  EXPECT_EQ(t.m_nTextureFlags, 11);
  EXPECT_STREQ(t.m_strUrlEdit, "http://");
  EXPECT_DOUBLE_EQ(t.m_dSpeed, 1.0);
  EXPECT_EQ(t.GetMovieSound().m_bSoundSpatialize, 1);
  EXPECT_DOUBLE_EQ(t.GetMovieSound().m_dSoundMaxBack, 500.0);
  EXPECT_DOUBLE_EQ(t.GetMovieSound().m_SoundDirection[2], 1.0);
  EXPECT_TRUE(t.IsPlain());
  EXPECT_FALSE(t.HasSource());
  // The trailing space belongs to the expected string; trimming the table entry would fail this
  // check.
  EXPECT_STREQ(kMultiTextureModeNames[8], "ADDSMOOTH ");
  EXPECT_STREQ(kMultiTextureModeNames[kBumpMapLayerMode], "DOTPRODUCT3");
  EXPECT_STREQ(kTexCoordGeneratorModeNames[11], "SPHERE-REFLECT-LOCAL");

  CTextureTransform tt;
  EXPECT_EQ(tt.m_nNodeKind, kNodeTextureTransform);
  // The first four numbers are the 2 by 2 part and the last two the translation.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(tt.m_Matrix[i], identity[i]) << i;
  // A new transform's matrix is the one its fields build, down to the sign of zeros.
  double built[6];
  MakeTextureMatrix(tt.m_Scale, tt.m_dRotation, tt.m_Translation, tt.m_Center, built);
  // memcmp is stricter than comparing values, since 0.0 == -0.0 is true while their bytes differ.
  EXPECT_EQ(std::memcmp(built, tt.m_Matrix, sizeof built), 0);
  // Scale 2 then translation 0.5 in s: s' = 2 (s + 0.5).
  const double scale[2] = {2, 1}, translation[2] = {0.5, 0};
  // The scale also multiplies the translation, so the offset is 2 * 0.5 = 1. It sits at index 4 of
  // the six-number matrix and at index 12 of the draw matrix, the x translation of a column-major
  // 4 by 4 matrix as OpenGL takes it.
  EXPECT_EQ(tt.SetFields(scale, nullptr, nullptr, translation), 1);
  EXPECT_DOUBLE_EQ(tt.m_Matrix[0], 2.0);
  EXPECT_DOUBLE_EQ(tt.m_Matrix[4], 1.0);
  EXPECT_FLOAT_EQ(tt.DrawMatrix()[0], 2.0f);
  EXPECT_FLOAT_EQ(tt.DrawMatrix()[12], 1.0f);
  // A change of at most 0.01 is none.
  const double rotation = 0.005;
  // The return value only says whether the change counts. The new rotation is stored even when the
  // answer is 0, as the next check shows.
  EXPECT_EQ(tt.SetFields(nullptr, &rotation, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(tt.m_dRotation, 0.005);
}

TEST(LeafDefaults, AppearanceLayersAndEmbeddedNodes) {
  CMaterial material;
  // The material is a local object and the appearance merely points to it, so it is declared first
  // and outlives the appearance.
  CAppearance a(&material);
  EXPECT_EQ(a.m_nNodeKind, kNodeAppearance);
  EXPECT_EQ(a.m_pMaterial, &material);
  // A new appearance already has one texture and one transform, both parented to it. Other tests
  // rely on this when they take GetHead without checking for an empty list.
  ASSERT_EQ(a.m_Textures.GetCount(), 1);
  ASSERT_EQ(a.m_TextureTransforms.GetCount(), 1);
  EXPECT_EQ(static_cast<CNode__*>(a.m_Textures.GetHead())->GetParent(), &a);
  EXPECT_EQ(static_cast<CNode__*>(a.m_TextureTransforms.GetHead())->GetParent(), &a);
  const char* types[3] = {"Material", "MultiTexture", "MultiTextureTransform"};
  // Asserted before the loop because i indexes types, which has just three entries.
  ASSERT_EQ(a.GetEmbeddedChildren().GetCount(), 3);
  int i = 0;
  for (POSITION pos = a.GetEmbeddedChildren().GetHeadPosition(); pos; ++i) {
    auto* node = static_cast<CGenericNode*>(a.GetEmbeddedChildren().GetNext(pos));
    EXPECT_STREQ(node->m_strNodeType, types[i]);
    EXPECT_TRUE(node->m_nGenericFlags & 8);
    EXPECT_EQ(node->GetParent(), &a);
  }
  EXPECT_DOUBLE_EQ(a.m_MultiTextureColor[0], 1.0);
  EXPECT_DOUBLE_EQ(a.m_dMultiTextureAlpha, 1.0);
  EXPECT_EQ(a.m_nStoredInteger, 1);
}

// The nodes an appearance keeps by type name go with its copies and with a
// pasted look; a palette material takes the material field from them.
TEST(LeafAppearance, KeptNodesAreCopiedAndGiveWayToAPaletteMaterial) {
  CShape source;
  // Creates the appearance, so that m_pAppearance can be used in the next lines.
  source.EnsureAppearance(nullptr);
  source.m_pAppearance->SetOtherNode("material", new CGenericNode("ProtoInstance"));
  source.m_pAppearance->AddOtherNode("shaders", new CGenericNode("ComposedShader"));
  CShape copy(&source, nullptr, 0);
  ASSERT_EQ(copy.m_pAppearance->m_OtherNodes.GetCount(), 2);
  CGenericNode* material = copy.m_pAppearance->GetOtherNode("material");
  ASSERT_NE(material, nullptr);
  // The kept node is duplicated, not shared, and its parent is the new appearance. Two appearances
  // holding one node would both lay claim to it.
  EXPECT_NE(material, source.m_pAppearance->GetOtherNode("material"));
  EXPECT_EQ(material->GetParent(), copy.m_pAppearance);
  EXPECT_STREQ(copy.m_pAppearance->GetOtherNode("shaders")->m_strNodeType, "ComposedShader");

  CShape target;
  target.EnsureAppearance(nullptr);
  target.m_pAppearance->AddOtherNode("fillProperties", new CGenericNode("FillProperties"));
  // Pasting replaces the kept nodes and does not merge them: fillProperties goes and the source's
  // two arrive, so the count is 2 and not 3.
  target.CopyAppearanceFrom(&source);
  EXPECT_EQ(target.m_pAppearance->m_OtherNodes.GetCount(), 2);
  EXPECT_EQ(target.m_pAppearance->GetOtherNode("fillProperties"), nullptr);

  CMaterial palette;
  // Setting a real material removes only the node kept under "material", as both would fill the
  // same field. The shaders node stays.
  EXPECT_EQ(target.m_pAppearance->SetMaterial(&palette), 1);
  EXPECT_EQ(target.m_pAppearance->GetOtherNode("material"), nullptr);
  EXPECT_NE(target.m_pAppearance->GetOtherNode("shaders"), nullptr);
  // The palette is declared after target and so is destroyed first. Clearing the pointer keeps the
  // appearance from holding a dangling material while target is torn down.
  target.m_pAppearance->m_pMaterial = nullptr;
}

TEST(LeafDefaults, OtherLeafNodes) {
  CSound sound;
  EXPECT_EQ(sound.m_nNodeKind, kNodeSound);
  EXPECT_EQ(sound.GetCategory(), 2);
  EXPECT_STREQ(sound.m_strUrlEdit, "http://");
  EXPECT_DOUBLE_EQ(sound.m_dMaxFront, 500.0);
  EXPECT_EQ(sound.m_bSpatialize, 1);
  ASSERT_EQ(sound.GetEmbeddedChildren().GetCount(), 1);
  EXPECT_EQ(sound.GetEmbeddedChildren().GetHead(), &sound.m_AudioClipNode);
  EXPECT_STREQ(sound.m_AudioClipNode.m_strNodeType, "AudioClip");
  EXPECT_TRUE(sound.m_AudioClipNode.m_nGenericFlags & 8);
  EXPECT_EQ(sound.m_AudioClipNode.GetParent(), &sound);

  CNavInfo nav;
  EXPECT_EQ(nav.GetCategory(), 4);
  // Several navigation types share one string, separated by CR LF.
  EXPECT_STREQ(nav.GetNavigationType(), "WALK\r\nANY");
  EXPECT_DOUBLE_EQ(nav.m_AvatarSize[1], 1.6);
  EXPECT_EQ(nav.GetRequiredLevel(), 27);

  CViewPoint vp;
  // The stored category is set to another value on purpose: GetCategory must answer 4 for a
  // viewpoint whatever the field holds.
  vp.m_nCategory = 2;
  EXPECT_EQ(vp.GetCategory(), 4);
  // The default is the six-digit decimal, not pi/4 itself. The two differ by about 1.6e-7, far
  // more than the tolerance.
  EXPECT_NEAR(vp.m_dFieldOfView, 0.785398, 1e-9);
  // Until a description is set, GetDescription falls back to the DEF name; once set, the
  // description wins.
  vp.m_strDefName = "Entry";
  EXPECT_STREQ(vp.GetDescription(), "Entry");
  vp.m_strDescription = "Front door";
  EXPECT_STREQ(vp.GetDescription(), "Front door");

  CFog fog;
  EXPECT_DOUBLE_EQ(fog.m_dVisibilityRange, 30.0);
  EXPECT_EQ(fog.GetRequiredLevel(), 27);
  CBackG bg;
  EXPECT_EQ(bg.GetCategory(), 0);
  EXPECT_EQ(bg.m_bBoundInitially, 1);
  EXPECT_STREQ(bg.m_strFaceUrlEdits[5], "http://");
  EXPECT_STREQ(kBackgroundFaceFieldNames[3], "leftUrl");
  CMetadata meta;
  EXPECT_FALSE(meta.IsChildNode());
  EXPECT_EQ(meta.GetCategory(), 2);
  CShape shape;
  EXPECT_EQ(shape.m_nRedrawBits, 5);
  // -1 marks a shape without a display list, and the destructor must not try to release it.
  EXPECT_EQ(shape.m_nDisplayList, -1);
  EXPECT_EQ(shape.GetCategory(), 0);
  EXPECT_EQ(shape.GetTreeImage(0), -1);
}

TEST(LeafLight, DefaultsAndCategoryFollowTheType) {
  CLight light;
  EXPECT_EQ(light.m_nLightType, kLightDirectional);
  EXPECT_EQ(light.m_bOn, 1);
  EXPECT_DOUBLE_EQ(light.m_dIntensity, 1.0);
  EXPECT_DOUBLE_EQ(light.m_Color[0] + light.m_Color[1] + light.m_Color[2], 3.0);
  EXPECT_DOUBLE_EQ(light.m_Attenuation[0], 1.0);
  // As with the viewpoint's angle, the stored default is a six-digit decimal, about 8e-8 away from
  // pi/8.
  EXPECT_NEAR(light.m_dBeamWidth, 0.392699, 1e-9);
  EXPECT_EQ(light.GetCategory(), 4);
  // The category is worked out from the light type on each call, so changing the type is enough:
  // directional gives 4, point and spot give 2.
  light.m_nLightType = kLightPoint;
  EXPECT_EQ(light.GetCategory(), 2);
  light.m_nLightType = kLightSpot;
  EXPECT_EQ(light.GetCategory(), 2);
}

// A background with sky angles, each entry told apart by its colour.
std::vector<double> Angles(CObList& list) {
  std::vector<double> out;
  // GetNext sets pos to null after the last entry, which ends the loop, so the for statement needs
  // no step of its own.
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CBackGData*>(list.GetNext(pos))->m_dAngle);
  return out;
}
std::vector<COLORREF> Colors(CObList& list) {
  std::vector<COLORREF> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CBackGData*>(list.GetNext(pos))->m_nColor);
  return out;
}

// Both lists are sorted by angle on every call, but the selected index is adjusted only for the
// list it belongs to. In the first case index 2 holds 0.5, which moves to index 1, so the
// selection becomes 1. The result says whether either list changed order.
TEST(LeafBackground, SortColorAnglesKeepsTheSelectionOnItsEntry) {
  struct Case {
    std::vector<double> sky, ground;
    // List 0 is the sky and list 1 the ground. In the last case the ground is empty, so index 2
    // comes back unchanged although the sky is reordered.
    int selectedList, selected;
    std::vector<double> skyAfter, groundAfter;
    bool moved;
    int selectedAfter;
  } cases[] = {
      {{0, 1.2, 0.5}, {}, 0, 2, {0, 0.5, 1.2}, {}, true, 1},
      {{0, 1.2, 0.5}, {}, 0, 1, {0, 0.5, 1.2}, {}, true, 2},   // the entry moved past follows too
      {{0, 0.5, 1.2}, {0, 1}, 0, 1, {0, 0.5, 1.2}, {0, 1}, false, 1},
      {{0, 0.9, 0.3, 0.1}, {}, 0, 3, {0, 0.1, 0.3, 0.9}, {}, true, 1},
      // A selection in the ground list is not moved by the sky's sorting.
      {{0, 1, 0.5}, {0, 0.8, 0.4}, 1, 2, {0, 0.5, 1}, {0, 0.4, 0.8}, true, 1},
      {{0, 1, 0.5}, {}, 1, 2, {0, 0.5, 1}, {}, true, 2},
  };
  for (const Case& c : cases) {
    CBackG bg;
    for (double a : c.sky) bg.m_SkyColors.AddTail(new CBackGData(RGB(int(a * 100), 0, 0), a));
    for (double a : c.ground) bg.m_GroundColors.AddTail(new CBackGData(RGB(0, int(a * 100), 0), a));
    // The sort updates the index through a pointer, so it works on a copy; the case itself is
    // const.
    int selected = c.selected;
    EXPECT_EQ(bg.SortColorAngles(c.selectedList, &selected), c.moved);
    EXPECT_EQ(Angles(bg.m_SkyColors), c.skyAfter);
    EXPECT_EQ(Angles(bg.m_GroundColors), c.groundAfter);
    EXPECT_EQ(selected, c.selectedAfter);
  }
}

// The sort must be stable. Colours 1 to 4 serve as labels: entry 4 at 0.2 moves ahead of 2 and 3,
// which share 0.7 and must not swap. The call passes no selection, which is allowed.
TEST(LeafBackground, EqualAnglesKeepTheirOrder) {
  CBackG bg;
  bg.m_SkyColors.AddTail(new CBackGData(1, 0.0));
  bg.m_SkyColors.AddTail(new CBackGData(2, 0.7));
  bg.m_SkyColors.AddTail(new CBackGData(3, 0.7));
  bg.m_SkyColors.AddTail(new CBackGData(4, 0.2));
  EXPECT_TRUE(bg.SortColorAngles());
  EXPECT_EQ(Colors(bg.m_SkyColors), (std::vector<COLORREF>{1, 4, 2, 3}));
}

TEST(LeafAppearance, LayerLookups) {
  CAppearance a;
  auto* bump = static_cast<CImageTexture*>(a.m_Textures.GetHead());
  // Turns the built-in first layer into a bump map, so the searches for a plain texture have to
  // pass over it and find the second layer.
  bump->m_nLayerMode = kBumpMapLayerMode;
  auto* plain = new CImageTexture();
  a.m_Textures.AddTail(plain);
  auto* secondTransform = new CTextureTransform();
  a.m_TextureTransforms.AddTail(secondTransform);
  EXPECT_EQ(a.GetCurrentTexture(), plain);
  EXPECT_EQ(a.GetFirstTexture(), plain);
  EXPECT_EQ(a.GetFirstPlainTexture(), plain);
  // The current transform is the one at the same position as the current texture, here the second
  // of each list.
  EXPECT_EQ(a.GetCurrentTextureTransform(), secondTransform);
  EXPECT_EQ(a.FindTextureByMode(kBumpMapLayerMode), bump);
  EXPECT_EQ(a.FindTextureByMode(4), nullptr);

  // The layer that the multi-texture page shows for the shape wins, when in range.
  CShape shape;
  // The shown layer is asked for on behalf of the shape, so the appearance needs one as its parent
  // before the query matters.
  a.SetParent(&shape);
  // Static, so that the lambda can read it without a capture and later assignments change its
  // answer.
  static int shownLayer = 0;
  TextureLayerQuery previous = SetTextureLayerQuery([](CNode__*) { return shownLayer; });
  // Layer 0 is the bump map: a layer chosen by the query is returned even if it is not plain.
  EXPECT_EQ(a.GetCurrentTexture(), bump);
  EXPECT_EQ(a.GetCurrentTextureTransform(), a.m_TextureTransforms.GetHead());
  // Only layers 0 and 1 exist, so 5 is out of range and the lookup goes back to the first plain
  // texture.
  shownLayer = 5;
  EXPECT_EQ(a.GetCurrentTexture(), plain);
  // The query is shared by the whole program, so the previous one is put back for later tests. The
  // parent is cleared as well, because shape is destroyed before the appearance.
  SetTextureLayerQuery(previous);
  a.SetParent(nullptr);

  // No plain texture: the first of each list.
  plain->m_nTexGenMode = 2;
  EXPECT_EQ(a.GetFirstTexture(), bump);
  EXPECT_EQ(a.GetCurrentTextureTransform(), a.m_TextureTransforms.GetHead());

  a.ReleaseLayers();
  // With both lists empty the lookups return null, so callers have to check the result.
  EXPECT_EQ(a.GetCurrentTexture(), nullptr);
  EXPECT_EQ(a.GetCurrentTextureTransform(), nullptr);
}

TEST(LeafShape, TextureQuestionsLookThroughUseAppearances) {
  CShape bare;
  EXPECT_FALSE(bare.HasTexture());
  EXPECT_EQ(bare.GetMaterial(), nullptr);

  CMaterial material;
  auto* appearance = new CAppearance(&material);
  CShape shape(nullptr, appearance);
  EXPECT_EQ(appearance->GetParent(), &shape);
  EXPECT_EQ(shape.GetMaterial(), &material);
  EXPECT_FALSE(shape.HasTexture());
  auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
  // An IS connection on the url field counts as a texture even though no URL is set.
  texture->AddIsConnection("url", "texUrl");
  EXPECT_TRUE(shape.HasTexture());
  EXPECT_FALSE(shape.HasGeneratedTexCoords());
  // Generated coordinates are reported only once a texture exists and its generation mode is not
  // 0; the check before this line covers mode 0.
  texture->m_nTexGenMode = 1;
  EXPECT_TRUE(shape.HasGeneratedTexCoords());

  // A USE appearance stands for its target's textures.
  CAppearance target;
  static_cast<CImageTexture*>(target.m_Textures.GetHead())->m_strUrls[0] = "wood.jpg";
  // This appearance's own texture has no source, so a true answer from HasTexture can only come
  // from the target.
  auto* user = new CAppearance();
  user->SetUseTarget(&target);
  CShape second(nullptr, user);
  EXPECT_TRUE(second.HasTexture());
  EXPECT_FALSE(second.HasGeneratedTexCoords());
}

TEST(LeafShape, IsTriggerableOnlyWithAMovieTexture) {
  CShape shape(nullptr, new CAppearance());
  EXPECT_FALSE(shape.IsTriggerable());
  // The movie bit is added with |= so that the texture's default flags stay set.
  static_cast<CImageTexture*>(shape.m_pAppearance->m_Textures.GetHead())->m_nTextureFlags |= kTextureMovie;
  EXPECT_TRUE(shape.IsTriggerable());
}

// Takes the place of the OpenGL calls and records the names it is told to delete. Setting current
// plays the part of having a context or not.
class RecordingDeleter : public IGLNameDeleter {
 public:
  bool current = false;
  std::vector<int> lists, textures;
  bool IsContextCurrent() override { return current; }
  void DeleteDisplayList(int name) override { lists.push_back(name); }
  void DeleteTexture(int name) override { textures.push_back(name); }
};

TEST(LeafShape, DisplayListIsDeletedWithAContextAndQueuedWithout) {
  // Names queued by earlier tests are taken out first, since the queue is shared and would upset
  // the exact comparisons below.
  TakePendingDisplayLists();
  RecordingDeleter deleter;
  // The deleter is a local object, so the previous one must be restored before the test ends or
  // the global pointer would dangle.
  IGLNameDeleter* previous = SetGLNameDeleter(&deleter);
  {
    CShape shape(new CLight(), new CAppearance());  // both owned and deleted (checked by the sanitizer)
    // The shape dies at the end of this block while no context is current, so name 7 is queued and
    // not deleted.
    shape.m_nDisplayList = 7;
  }
  EXPECT_TRUE(deleter.lists.empty());
  EXPECT_EQ(TakePendingDisplayLists(), std::vector<int>{7});
  deleter.current = true;
  {
    CShape shape;
    shape.m_nDisplayList = 9;
  }
  { CShape none; }  // -1 is no display list
  // Only 9 was deleted directly: 7 had already been taken from the queue, and the shape with -1
  // added nothing.
  EXPECT_EQ(deleter.lists, std::vector<int>{9});
  EXPECT_TRUE(TakePendingDisplayLists().empty());

  // Queued names are deleted when the view drains the queue.
  deleter.current = false;
  ReleaseDisplayListName(3);
  ReleaseTextureName(4);
  RecordingDeleter view;
  // Draining hands the names to the deleter passed in, not to the registered one. They arrive
  // although view reports no current context, so having one is up to the caller.
  DrainPendingGLNames(view);
  EXPECT_EQ(view.lists, std::vector<int>{3});
  EXPECT_EQ(view.textures, std::vector<int>{4});
  SetGLNameDeleter(previous);
}

// The set owns its members, so they are allocated with new and not deleted here. There is no value
// to compare: the test passes if deleting the set runs through, and a leak shows only under the
// sanitizer.
TEST(LeafMetadata, SetMembersAreDeletedWithTheSet) {
  auto* set = new CMetadata();
  set->m_nMetadataType = kMetadataSet;
  for (int i = 0; i < 3; ++i) {
    auto* member = new CMetadata();
    member->SetParent(set);
    set->m_Members.AddTail(member);
  }
  delete set;  // the sanitizer reports leaked members
  SUCCEED();
}

}  // namespace
