// A character as the studio's avatar export writes it, with the parts that
// tests vary: the skinning script's rotations, positions, VtxTransform code
// and DEF.
#pragma once

#include <string>

namespace skin_fixture {

inline const char* const kDefaultCode =
    "      m0.setTransform(P[0],R0[0]);\n"
    "      m1.setTransform(P[1],R0[1]);\n"
    "      m1.multRight(m0);\n"
    "      m12.setTransform(P[2],R0[2]);\n"
    "      m12.multRight(m1);\n"
    "      for(i=0;i<3;i++) pts[i]=m0.multVecMatrix(PointList[i]);\n"
    "      for(i=3;i<6;i++) pts[i]=m1.multVecMatrix(PointList[i]);\n"
    "      for(i=6;i<8;i++) pts[i]=m12.multVecMatrix(PointList[i]);\n";

struct Character {
  std::string rotations = "0 0 1 0, 0 0 1 1.5707963267948966, 1 0 0 0";
  std::string positions = "0 1 0, 0 0.5 0, 0 0.4 0";
  std::string code = kDefaultCode;
  std::string scriptDef = "DEF Welder Script";
};

// A character as the studio's avatar export writes it: the skin, the
// skinning script, gesture and walk TimeSensors with their interpolators,
// and the ROUTEs into the script's functions.
inline std::string CharacterFile(const Character& c) {
  return "#VRML V2.0 utf8\n"
         "DEF Body Transform { children [\n"
         "  Shape {\n"
         "    appearance Appearance { material Material { diffuseColor 0.8 0.6 0.4 } }\n"
         "    geometry IndexedFaceSet {\n"
         "      coord DEF PointList Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 0 0 0, 1 0 0, 0 1 0, 0 0 0, 1 0 0 ] }\n"
         "      coordIndex [ 0 1 2 -1 3 4 5 -1 5 6 7 -1 ]\n"
         "    }\n"
         "  }\n"
         "] }\n" +
         c.scriptDef +
         " {\n"
         "  field MFRotation R0 [ " +
         c.rotations +
         " ]\n"
         "  field MFVec3f P [ " +
         c.positions +
         " ]\n"
         "  eventIn SFRotation rot_Hips\n"
         "  eventIn SFVec3f pos_Hips\n"
         "  eventIn SFRotation rot_LeftArm\n"
         "  url \"javascript:\n"
         "    function pos_Hips(v) { P[0]=v; VtxTransform(); }\n"
         "    function rot_Hips(v) { R0[0]=v; VtxTransform(); }\n"
         "    function rot_LeftArm(v) { R0[1]=v; VtxTransform(); }\n"
         "    function VtxTransform() {\n" +
         c.code +
         "      Vtx.point=pts;\n"
         "    }\"\n"
         "}\n"
         "DEF TS1 TimeSensor { cycleInterval 2 }\n"
         "DEF TsWalk TimeSensor { cycleInterval 1 loop TRUE }\n"
         "DEF TS9 TimeSensor { }\n"
         "DEF WaveRot OrientationInterpolator { key [ 0 1 ] keyValue [ 0 0 1 0, 0 0 1 1 ] }\n"
         "DEF WalkPos PositionInterpolator { key [ 0 1 ] keyValue [ 0 1 0, 0 1.1 0 ] }\n"
         "DEF Cam Viewpoint { position 0 1 5 }\n"
         "ROUTE TS1.fraction_changed TO WaveRot.set_fraction\n"
         "ROUTE WaveRot.value_changed TO Welder.rot_LeftArm\n"
         "ROUTE TsWalk.fraction_changed TO WalkPos.set_fraction\n"
         "ROUTE WalkPos.value_changed TO Welder.pos_Hips\n";
}

}  // namespace skin_fixture
