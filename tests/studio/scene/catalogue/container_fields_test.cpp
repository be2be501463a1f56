// The X3D parts and file references that nodes enumerate, and the document's
// carrier-Transform rule that decides whether a carrier is listed.
#include "catalogue_support.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Checks which entries GetChildAt and GetRefAt hand out, one index at a time, and when the
// document lets a carrier Transform count as one of them. Most nodes are hung below the fixture's
// root with InCarrier, and the results are compared through HasCarrierTransform or the joined
// texts from Parts and Refs. SetUp makes the document share that root, because the rule treats a
// Transform that is the root group differently from one inside the scene; TearDown takes it away
// again before the members are destroyed.
class ContainerFieldsTest : public CatalogueTest {
 protected:
  void SetUp() override { document.m_pRootGroup = &root; }
  // The root belongs to the fixture, not to the document.
  void TearDown() override { document.m_pRootGroup = nullptr; }
  CVrmlDocData document;
};

TEST_F(ContainerFieldsTest, CarrierRuleOfTheDocument) {
  auto make = [&](const char* type) { return InCarrier(new CGenericNode(type)); };
  EXPECT_TRUE(document.HasCarrierTransform(make("Inline")));
  for (const char* type : {"BooleanFilter", "IntegerSequencer", "TimeTrigger", "Script", "field", "TouchSensor",
                           "ProtoBody", "ProtoInterface"})
    EXPECT_FALSE(document.HasCarrierTransform(make(type))) << type;
  CGenericNode* geometry = make("Box");
  geometry->m_strContainerField = "geometry";
  EXPECT_FALSE(document.HasCarrierTransform(geometry));
  // This box sets no container field itself but uses the one that does, and the answer is still
  // no.
  CGenericNode* used = make("Box");
  used->SetUseTarget(geometry);
  EXPECT_FALSE(document.HasCarrierTransform(used));

  auto* touch = InCarrier(new CSensor);
  auto* proximity = InCarrier(new CSensor);
  // A sensor as constructed is refused its carrier, while type 2 keeps it.
  proximity->m_nSensorType = 2;
  EXPECT_FALSE(document.HasCarrierTransform(touch));
  EXPECT_TRUE(document.HasCarrierTransform(proximity));
  EXPECT_FALSE(document.HasCarrierTransform(InCarrier(new CRoute)));
  for (int subtype : {kGroupLayer2D, kGroupLayer3D, kGroupLayoutGroup, kGroupScreenGroup}) {
    auto* group = InCarrier(new CGroup);
    group->m_nSubtype = subtype;
    EXPECT_EQ(document.HasCarrierTransform(group), subtype == kGroupScreenGroup) << subtype;
  }
  // Not in a Transform, directly in the root, or in a CAD face.
  auto* loose = new CGenericNode("Inline");
  root.AddChild(loose);
  EXPECT_FALSE(document.HasCarrierTransform(loose));
  EXPECT_FALSE(document.HasCarrierTransform(nullptr));
  // A carrier need not be a direct child of the root: one inside another Transform passes too.
  CGroup* wrapperInRoot = new CGroup;
  wrapperInRoot->m_nSubtype = kGroupTransform;
  root.AddChild(wrapperInRoot);
  EXPECT_TRUE(document.HasCarrierTransform(InCarrier(new CGenericNode("Inline"), wrapperInRoot)));
  // With the wrapper as the document's root, the node's parent is still a Transform but no longer
  // counts as a carrier.
  document.m_pRootGroup = wrapperInRoot;
  auto* direct = new CGenericNode("Inline");
  wrapperInRoot->AddChild(direct);
  EXPECT_FALSE(document.HasCarrierTransform(direct));
  auto* face = InCarrier(new CGroup);
  face->m_nSubtype = kGroupCADFace;
  EXPECT_FALSE(document.HasCarrierTransform(InCarrier(new CGenericNode("Inline"), face)));
}

TEST_F(ContainerFieldsTest, CarrierIsListedUnlessTheDocumentRejectsIt) {
  CGenericNode* inlineNode = InCarrier(new CGenericNode("Inline"));
  CGenericNode* script = InCarrier(new CGenericNode("Script"));
  EXPECT_EQ(Parts(inlineNode, &document), "Transform(0) Inline(1)");
  EXPECT_EQ(Parts(inlineNode), "Transform(0) Inline(1)");
  // Dropping the carrier moves the node up from level 1 to level 0, so the levels still start at
  // 0.
  EXPECT_EQ(Parts(script, &document), "Script(0)");
  // Every part: the carrier is listed although the document would not show it.
  EXPECT_EQ(Parts(script, &document, kListEveryPart), "Transform(0) Script(1)");
  // Without a carrier the node stands alone, one level down without a document.
  CGenericNode loose("Inline");
  EXPECT_EQ(Parts(&loose), "Inline(1)");
  EXPECT_EQ(Parts(&loose, &document, kListEveryPart), "Inline(0)");
}

TEST_F(ContainerFieldsTest, GroupsListTheirLayoutOnlyWhereItCounts) {
  // InCarrier returns the group, so FindTransform is needed to reach the carrier made around it;
  // that carrier in turn holds the group as its linked node.
  CGroup* wrapper = InCarrier(new CGroup)->FindTransform();
  EXPECT_EQ(Parts(wrapper), "");
  auto* plain = static_cast<CGroup*>(wrapper->m_pLinkedNode);
  auto* layer = InCarrier(new CGroup);
  layer->m_nSubtype = kGroupLayer2D;
  auto* layout = InCarrier(new CGroup);
  layout->m_nSubtype = kGroupLayoutGroup;
  EXPECT_EQ(Parts(plain), "Transform(0) Group(1)");
  EXPECT_EQ(Parts(plain, nullptr, kListEveryPart), "Transform(0) Group(1) Layout(2)");
  EXPECT_EQ(Parts(layer, &document), "Layer2D(0) Layout(1)");
  EXPECT_EQ(Parts(layout), "Transform(0) LayoutGroup(1) Layout(2)");
  // Indices count listed entries only. The rejected carrier takes none, so the layer is 0 and its
  // layout is 1.
  CNodeListItem item(&document, 0);
  ASSERT_TRUE(layer->GetChildAt(1, &item));
  EXPECT_EQ(item.m_pNode, &layer->m_LayoutNode);
}

TEST_F(ContainerFieldsTest, EntryFieldsOfOtherUsersAreLeftAlone) {
  CGenericNode* node = InCarrier(new CGenericNode("Inline"));
  CNodeListItem item(nullptr, 0);
  // Any non-null pointer would do as a marker, since the test only compares it.
  void* handle = &item;
  item.m_hTreeItem = handle;
  ASSERT_TRUE(node->GetChildAt(1, &item));
  EXPECT_EQ(item.m_pNode, node);
  EXPECT_EQ(item.m_hTreeItem, handle);
  EXPECT_EQ(item.m_pBinding, nullptr);
  EXPECT_STREQ(item.GetNodeName(), "");
  // The item is not fetched again: GetNodeName takes the DEF name from the node at the time of the
  // call.
  node->m_strDefName = "Here";
  EXPECT_STREQ(item.GetNodeName(), "Here");
  // Transform and Inline take indices 0 and 1, so -1 and 2 are the nearest ones outside the range.
  EXPECT_FALSE(node->GetChildAt(-1, &item));
  EXPECT_FALSE(node->GetChildAt(2, &item));
}

// The references as texts joined by "|", read one index after the other.
std::string Refs(CNode__* node) {
  std::string out;
  CFileRefItem item(nullptr, 0);
  // One item serves all the calls, and the limit of 100 ends the loop should GetRefAt keep
  // returning true.
  for (int i = 0; i < 100 && node->GetRefAt(i, &item); ++i) out += std::string(item.m_strText.GetString()) + "|";
  return out;
}

TEST_F(ContainerFieldsTest, ExternProtoListsItsUrlsAndTheResolvedFile) {
  CGenericNode proto("ExternProtoDeclare");
  proto.AppendField("MFString", "url", "\"\" \"protos/lib.wrl#Lamp\" \"http://h/x.wrl\"");
  EXPECT_EQ(Refs(&proto), "|protos/lib.wrl#Lamp|http://h/x.wrl|");
  // The resolved local file follows, behind the folder of the first URL given.
  proto.SetLocalFile("cache/lib.wrl");
  EXPECT_EQ(Refs(&proto), "|protos/lib.wrl#Lamp|http://h/x.wrl|protos/cache/lib.wrl|");
  proto.SetLocalFile("/abs/lib.wrl");
  EXPECT_EQ(Refs(&proto), "|protos/lib.wrl#Lamp|http://h/x.wrl|/abs/lib.wrl|");
  CFileRefItem item(nullptr, 0);
  // The three URLs take indices 0 to 2, which puts the resolved file at 3.
  ASSERT_TRUE(proto.GetRefAt(3, &item));
  EXPECT_EQ(item.m_pNode, &proto);

  // Writing back: one URL element, then a pass past the URLs clears the file.
  CFileRefItem write(nullptr, kRefWriteBack);
  write.m_strText = "protos/other.wrl";
  // The whole URL element is replaced, so its #Lamp part goes as well. The call at index 3 returns
  // false even though it has an effect: it clears the local file.
  ASSERT_TRUE(proto.GetRefAt(1, &write));
  EXPECT_FALSE(proto.GetRefAt(3, &write));
  EXPECT_EQ(Refs(&proto), "|protos/other.wrl|http://h/x.wrl|");
  EXPECT_STREQ(proto.GetLocalFile(), "");

  CGenericNode declare("ProtoDeclare");
  declare.AppendField("MFString", "url", "\"a.wrl\"");
  EXPECT_EQ(Refs(&declare), "");
  CGenericNode noUrl("ExternProtoDeclare");
  // With no url field there is no folder to put in front, so the local file is listed as it
  // stands.
  noUrl.SetLocalFile("lib.wrl");
  EXPECT_EQ(Refs(&noUrl), "lib.wrl|");
  CGenericNode wrongKind("ExternProtoDeclare");
  wrongKind.AppendField("SFString", "url", "a.wrl");
  EXPECT_EQ(Refs(&wrongKind), "");
}

}  // namespace
