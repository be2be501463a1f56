// The string-table entries of the node type names, and the helpers with which
// the node classes answer their type name and scene-tree image.
#pragma once

#include "platform/mfc/cstring.h"

enum NodeTypeNameId : UINT {
  kIdsBox = 35352, kIdsCone = 35353, kIdsCylinder = 35354, kIdsSphere = 35355, kIdsExtrusion = 35356,
  kIdsSweptSurface = 35357, kIdsSculptedSurface = 35358, kIdsNurbsPatchSurface = 35359, kIdsRevolution = 35361,
  kIdsInline = 35362, kIdsSound = 35364, kIdsBackground = 35365, kIdsTimeSensor = 35367, kIdsMaterial = 35370,
  kIdsFog = 35371, kIdsNavigationInfo = 35372, kIdsViewpoint = 35373, kIdsShape = 35374, kIdsReference = 35375,
  kIdsIndexedFaceSet = 35376, kIdsHAnimHumanoid = 35377, kIdsHAnimJoint = 35378, kIdsHAnimSegment = 35379,
  kIdsHAnimSite = 35380, kIdsSwitch = 35381, kIdsLOD = 35382, kIdsBillboard = 35383, kIdsCollision = 35384,
  kIdsAnchor = 35385, kIdsTouchSensor = 35386, kIdsProximitySensor = 35387, kIdsVisibilitySensor = 35388,
  kIdsDirectionalLight = 35389, kIdsSpotLight = 35390, kIdsPointLight = 35391, kIdsKeyboardSensor = 35397,
  kIdsText = 35445, kIdsLayer2D = 35446, kIdsLayer3D = 35447, kIdsLayoutGroup = 35448, kIdsScreenGroup = 35449,
  kIdsMetadataString = 35494, kIdsMetadataDouble = 35495, kIdsMetadataFloat = 35496, kIdsMetadataSet = 35497,
  kIdsMetadataInteger = 35498, kIdsImageTexture = 35501, kIdsTextureTransform = 35502, kIdsAppearance = 35503,
  kIdsRoute = 35504, kIdsTransform = 35509, kIdsGeometryReference = 35510, kIdsElevationGrid = 35534,
  kIdsCADAssembly = 35536, kIdsCADFace = 35537, kIdsCADLayer = 35538, kIdsCADPart = 35539,
  kIdsPlaneSensor = 61479, kIdsCylinderSensor = 61480, kIdsSphereSensor = 61481
};

// The string-table text of the id into text; the English name when the
// table lacks the entry.
CString& LoadTypeName(CString& text, UINT id);
// The selected or the unselected image of a pair.
int TreeImagePair(int selected, int selectedImage, int image);
