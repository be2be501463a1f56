// The render data of a face set: float vertex buffers with normals,
// texture coordinates and colours, and triangle indices, as the views draw
// them (unrefined mesh).
#pragma once

class CFaces;
class CVertexArrayData;

// Rebuilds the face set's render data (its own record when null).
void BuildRenderData(CFaces* faces, CVertexArrayData* record);
// The render data of the unrefined mesh: one render vertex per face corner
// (a point shared by faces with smooth shading keeps one normal).
void BuildFaceRenderData(CFaces* faces, CVertexArrayData* record);
// Whether every face is a triangle ended by -1 (face f at entries 4f..4f+3).
bool IsTriangleIndexLayout(const CFaces* faces);
