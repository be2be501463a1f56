// The exported constants of the math value types. Every initializer is a
// constant expression, so they are set before any code of the library runs.
#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/point3.h"

// The origin and the unit vectors along x, y and z. constinit makes the compiler reject an
// initializer that would have to run at start-up.
constinit const point3 point3::Zero(0.0f, 0.0f, 0.0f);
constinit const point3 point3::i(1.0f, 0.0f, 0.0f);
constinit const point3 point3::j(0.0f, 1.0f, 0.0f);
constinit const point3 point3::k(0.0f, 0.0f, 1.0f);

// The double type has constants of its own, with the same values as those of point3.
constinit const point3D point3D::Zero(0.0, 0.0, 0.0);
constinit const point3D point3D::i(1.0, 0.0, 0.0);
constinit const point3D point3D::j(0.0, 1.0, 0.0);
constinit const point3D point3D::k(0.0, 0.0, 1.0);

// Components run red, green, blue from 0 to 1; the mixed colours are sums, as Yellow is Red plus
// Green.
constinit const color3 color3::Black(0.0f, 0.0f, 0.0f);
constinit const color3 color3::Gray(0.5f, 0.5f, 0.5f);
constinit const color3 color3::White(1.0f, 1.0f, 1.0f);
constinit const color3 color3::Red(1.0f, 0.0f, 0.0f);
constinit const color3 color3::Green(0.0f, 1.0f, 0.0f);
constinit const color3 color3::Blue(0.0f, 0.0f, 1.0f);
constinit const color3 color3::Magenta(1.0f, 0.0f, 1.0f);
constinit const color3 color3::Cyan(0.0f, 1.0f, 1.0f);
constinit const color3 color3::Yellow(1.0f, 1.0f, 0.0f);

// The first three components match the color3 constant of the same name; the fourth is 1
// throughout.
constinit const color4 color4::Black(0.0f, 0.0f, 0.0f, 1.0f);
constinit const color4 color4::Gray(0.5f, 0.5f, 0.5f, 1.0f);
constinit const color4 color4::White(1.0f, 1.0f, 1.0f, 1.0f);
constinit const color4 color4::Red(1.0f, 0.0f, 0.0f, 1.0f);
constinit const color4 color4::Green(0.0f, 1.0f, 0.0f, 1.0f);
constinit const color4 color4::Blue(0.0f, 0.0f, 1.0f, 1.0f);
constinit const color4 color4::Magenta(1.0f, 0.0f, 1.0f, 1.0f);
constinit const color4 color4::Cyan(0.0f, 1.0f, 1.0f, 1.0f);
constinit const color4 color4::Yellow(1.0f, 1.0f, 0.0f, 1.0f);

// Arguments go row by row, so the ones land in elements 0, 5, 10 and 15, as in MakeIdent. Row 3
// holds no translation, and a point times this matrix is unchanged.
constinit const matrix4 matrix4::Identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
constinit const matrix4D matrix4D::Identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
