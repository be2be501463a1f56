// Writes the tool-bar and drop-down button strips of the studio into a
// folder (the staged "stf"): one 24 x 24 cell per button image, left to
// right, on the button-face key colour (192, 192, 192), each base name also
// as "_grey.bmp" for the disabled buttons. The pictures are our own drawn
// pictograms of what a tool makes or does (a box, a light bulb, a camera, a
// magnifier ...), never a text; the buttons of standard actions show the
// desktop icon theme's pictures instead, and their cells here are only what
// a machine without any icon theme shows.
// Built and run by the build:
//   QT_QPA_PLATFORM=offscreen make_tool_strips <folder>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One cell of a strip. The command number is used only in the error message of Draw(), so a wrong
// number changes no picture; the drawing is chosen by the name alone.
struct Cell {
  unsigned command;  // the command the picture stands for (for readers of this table)
  // Key into Pictures(), compared letter by letter. An unknown name leaves the cell blank in the
  // key colour and makes the program end with status 1.
  const char* picture;
};

// One strip, drawn twice by main(), once plain and once grey. The index of a cell is its place in
// the image: cell i starts at pixel column 24 * i, so inserting a cell moves all those to its
// right. At least one cell is needed, because an image of width zero is null and cannot be saved.
struct Strip {
  // Must be unique in the table, as a second strip of the same name would overwrite the files of
  // the first.
  const char* name;  // base name in the folder
  std::vector<Cell> cells;
};

// The table is built on the first call and then shared by reference. A picture may appear in
// several strips and even twice in one, as "straighten" does in "tool_debug", since each cell is
// looked up and drawn on its own.
const std::vector<Strip>& Strips() {
  static const std::vector<Strip> strips = {
      {"tool1",
       {{57600, "new"}, {57601, "open"}, {57603, "save"}, {33518, "duplicate"}, {57634, "copy"}, {32837, "paste"}}},
      {"tool2", {{57643, "undo"}, {33143, "history"}, {57644, "redo"}}},
      {"tool3", {{32854, "set_working_group"}, {32821, "pick_working_group"}, {32828, "reparent"}}},
      {"tool4",
       {{32783, "dynamic_rotate"}, {32772, "zoom_window"}, {32934, "pan"}, {32878, "zoom_in"}, {32879, "zoom_out"}}},
      {"tool5", {{33169, "zoom_selected"}, {32771, "zoom_all"}, {33224, "hide_others"}}},
      {"tool6",
       {{32903, "view_left"}, {32901, "view_front"}, {32902, "view_right"}, {32904, "view_top"},
        {32905, "view_bottom"}, {32906, "view_back"}, {33009, "view_iso"}}},
      // The layout button shows cells 0 to 3, the view button 4 to 10.
      {"tool7",
       {{33008, "layout_four"}, {33038, "layout_top_front"}, {33037, "layout_side_front"}, {33140, "layout_one"},
        {32903, "view_left"}, {32901, "view_front"}, {32902, "view_right"}, {32904, "view_top"},
        {32905, "view_bottom"}, {32906, "view_back"}, {33009, "view_iso"}}},
      {"tool8", {{33133, "grid"}, {33134, "working_grid"}, {33132, "snap"}, {33397, "perspective"}}},
      {"tool9", {{33442, "touch_sensor"}, {32885, "animation"}, {33006, "text_wizard"}, {33204, "shape_wizard"}}},
      {"tool10", {{32993, "previous"}, {32992, "next"}}},
      {"tool11",
       {{33160, "extraction"}, {33161, "intersection"}, {33162, "union"}, {33231, "mesh_editor"},
        {33383, "skin_envelope"}, {33351, "bind_skin"}}},
      {"tool12", {{33424, "preview"}, {32899, "quick_preview"}}},
      {"tool13", {{32874, "translate"}, {32875, "rotate"}, {32876, "scale"}, {33402, "pivot"}}},
      {"tool_create_side",
       {{32777, "box"}, {32778, "cylinder"}, {32779, "cone"}, {32780, "sphere"}, {33526, "extrusion"},
        {33465, "text"}, {32781, "group"}, {33519, "group_above"}, {33520, "group_below"}, {32889, "switch"},
        {32946, "reference"}, {32834, "light"}, {32829, "viewpoint"}, {32832, "sound"}, {32921, "background"},
        {33183, "fog"}, {33185, "navigation"}, {32830, "inline"}, {33527, "layers"}, {33529, "protos"}}},
      {"tool_xsect",
       {{32793, "section_add_end"}, {32788, "section_add"}, {32789, "section_move"}, {32790, "section_delete"},
        {32791, "section_close"}, {32792, "section_finish"}, {33125, "grid"}, {33132, "snap"}}},
      {"tool_browser",
       {{32954, "walk"}, {32966, "slide"}, {32965, "look"}, {33015, "examine"}, {32963, "straighten"},
        {32960, "viewpoint_previous"}, {32962, "viewpoint_current"}, {32961, "viewpoint_next"},
        {33166, "viewpoint_create"}, {33000, "snapshot"}, {32984, "restart"}, {32964, "terminate"}}},
      {"tool_debug",
       {{32979, "step_size"}, {32978, "pause"}, {32977, "step"}, {32976, "run"}, {32954, "walk"}, {32966, "slide"},
        {32965, "look"}, {33015, "examine"}, {32963, "straighten"}, {32960, "viewpoint_previous"},
        {32962, "viewpoint_current"}, {32961, "viewpoint_next"}, {32963, "straighten"}, {33000, "snapshot"},
        {32984, "restart"}, {32964, "terminate"}}},
      {"tool_mesh",
       {{57634, "copy"}, {32837, "paste"}, {33381, "mesh_select_all"}, {33297, "mesh_deselect"},
        {33288, "mesh_pop_face"}, {33289, "mesh_remove_vertex"}, {33290, "mesh_delete_adjacent"},
        {33291, "mesh_delete_selected"}, {33298, "mesh_more_subdivisions"}, {33299, "mesh_fewer_subdivisions"},
        {33312, "mesh_break_away"}, {33314, "mesh_copy_new"}, {33315, "mesh_fill_gaps"},
        {33316, "mesh_create_triangle"}, {33317, "mesh_force_planar"}, {33355, "mesh_merge_coplanar"},
        {33292, "mesh_refine_all"}, {33293, "mesh_refine_adjacent"}, {33294, "mesh_refine_edges"},
        {33295, "mesh_refine_triangles"}, {33296, "mesh_refine_sphere"}, {33359, "mesh_turn_edge"},
        {33377, "mesh_merge_ignore"}, {33378, "mesh_merge_keep"}, {33403, "mesh_invert"}, {33404, "mesh_mirror"}}},
      // The drop-down menus: one cell per entry.
      {"tool_Copy", {{32911, "copy_transform"}, {33153, "copy_appearance"}}},
      {"tool_Paste",
       {{32912, "paste_transform"}, {33214, "paste_position"}, {33215, "paste_rotation"}, {33216, "paste_scale"},
        {33154, "paste_appearance"}}},
      {"tool_Views",
       {{32903, "view_left"}, {32901, "view_front"}, {32902, "view_right"}, {32904, "view_top"},
        {32905, "view_bottom"}, {32906, "view_back"}, {33009, "view_iso"}}},
      {"tool_Layouts",
       {{33008, "layout_four"}, {33038, "layout_top_front"}, {33037, "layout_side_front"}, {33140, "layout_one"}}},
      {"tool_create_extrusion",
       {{32796, "extrusion"}, {32869, "sweep"}, {32871, "sculpture"}, {32787, "revolution"}}},
      {"tool_create_layers", {{33486, "layer3d"}, {33485, "layer2d"}, {33487, "layout_group"}}},
      // The property sheet's tab icons: one cell per icon number 0 to 56.
      {"TabIcons",
       {{0, "other_node"}, {1, "translate"}, {2, "rotate"}, {3, "scale"}, {4, "copy_appearance"},
        {5, "paste_appearance"}, {6, "layers"}, {7, "shape_wizard"}, {8, "box"}, {9, "cylinder"}, {10, "cone"},
        {11, "sphere"}, {12, "extrusion"}, {13, "sweep"}, {14, "sculpture"}, {15, "revolution"}, {16, "group"},
        {17, "switch"}, {18, "reference"}, {19, "light"}, {20, "viewpoint"}, {21, "background"}, {22, "sound"},
        {23, "fog"}, {24, "navigation"}, {25, "inline"}, {26, "touch_sensor"}, {27, "animation"},
        {28, "background"}, {29, "mesh_editor"}, {30, "mesh_select_all"}, {31, "mesh_refine_all"},
        {32, "bind_skin"}, {33, "skin_envelope"}, {34, "group_below"}, {35, "group_above"},
        {36, "touch_sensor"}, {37, "look"}, {38, "walk"}, {39, "examine"}, {40, "other_node"},
        {41, "text"}, {42, "route"}, {43, "proto_declaration"}, {44, "protos"}, {45, "proto_declaration"},
        {46, "proto_instance"}, {47, "other_node"}, {48, "script"}, {49, "layer3d"}, {50, "layer2d"},
        {51, "layout_group"}, {52, "extern_proto"}, {53, "grid"}, {54, "mesh_create_triangle"},
        {55, "mesh_refine_triangles"}, {56, "mesh_refine_edges"}}},
      // The transform page's lock and drag-mode pictures.
      {"prop_lock", {{494, "lock"}}},
      {"prop_drag_rotate", {{497, "rotate"}}},
      {"prop_drag_translate", {{498, "translate"}}},
      {"prop_drag_scale", {{499, "scale"}}},
      {"prop_drag_pivot", {{500, "pivot"}}},
      {"tool_create_proto",
       {{33462, "proto_instance"}, {33461, "proto_declaration"}, {33521, "extern_proto"}, {33481, "script"},
        {33463, "route"}, {33464, "other_node"}}},
  };
  return strips;
}

// Sets the size of the image, the step from cell to cell and the clip rectangle. The pictures
// below use literal coordinates made for 24, so changing this value alone would crop them or leave
// empty space, not scale them.
constexpr int kCell = 24;
// Draw() fills the image with exactly this colour and Fade() tests for exactly this colour, so
// both must go on using the same constant. Smoothed outlines are blended with it and are then no
// longer equal to it.
const QColor kKey(192, 192, 192);

// The colours of the pictograms.
const QColor kInk(40, 40, 48), kBlue(52, 101, 164), kLightBlue(114, 159, 207), kGreen(78, 154, 6),
    kLightGreen(138, 226, 52), kRed(204, 0, 0), kOrange(245, 121, 0), kYellow(252, 233, 79), kPaper(250, 250, 246),
    kPurple(117, 80, 123), kBrown(143, 89, 2), kSky(160, 200, 240);

// Drawing in one 24 x 24 cell, whose top-left corner is the origin.
class Pen {
 public:
  // Keeps a reference only, so the painter must outlive the Pen and be active whenever something
  // is drawn. The position of the cell comes from the painter's translation; the Pen itself knows
  // nothing of it.
  explicit Pen(QPainter& p) : p_(p) {}

  // The round caps reach half the width past both end points, so a line of width 2 that ends at x
  // = 21 colours up to x = 22.
  void Line(double x0, double y0, double x1, double y1, const QColor& c, double w = 1.5) {
    p_.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.drawLine(QPointF(x0, y0), QPointF(x1, y1));
  }
  // A default-made QColor() is invalid and stands for "none" here: as fill it leaves the shape
  // hollow, as edge it leaves out the outline. The last point is joined to the first by
  // drawPolygon, so callers don't repeat it.
  void Poly(std::initializer_list<QPointF> points, const QColor& fill, const QColor& edge = kInk, double w = 1.0) {
    QPolygonF poly(points);
    p_.setPen(edge.isValid() ? QPen(edge, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) : QPen(Qt::NoPen));
    p_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p_.drawPolygon(poly);
  }
  // Unlike Poly() the points stay open, with no line from the last back to the first.
  void Polyline(std::initializer_list<QPointF> points, const QColor& c, double w = 1.5) {
    p_.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.setBrush(Qt::NoBrush);
    p_.drawPolyline(QPolygonF(points));
  }
  // The edge is centred on the given border, half inside and half outside. That is why many
  // callers pass values ending in .5: an edge of width 1 at x = 3.5 covers exactly pixel column 3,
  // while at x = 3 it would be smeared over columns 2 and 3. QColor() means no fill or no edge, as
  // in Poly().
  void Rect(double x, double y, double w, double h, const QColor& fill, const QColor& edge = kInk, double pw = 1.0) {
    p_.setPen(edge.isValid() ? QPen(edge, pw) : QPen(Qt::NoPen));
    p_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p_.drawRect(QRectF(x, y, w, h));
  }
  // Takes the centre and the two radii, not a box. The edge adds half its width outside the radii;
  // QColor() again means no fill or no edge.
  void Ellipse(double cx, double cy, double rx, double ry, const QColor& fill, const QColor& edge = kInk,
               double pw = 1.0) {
    p_.setPen(edge.isValid() ? QPen(edge, pw) : QPen(Qt::NoPen));
    p_.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p_.drawEllipse(QPointF(cx, cy), rx, ry);
  }
  // Angles are in degrees from the three o'clock position, positive ones counter-clockwise on the
  // screen. So start 0 with span 180 is the upper half of the circle, and start 180 with span 180
  // the lower half.
  void Arc(double cx, double cy, double r, double startDeg, double spanDeg, const QColor& c, double w = 1.5) {
    p_.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    p_.setBrush(Qt::NoBrush);
    // Qt takes the box around the full circle and counts angles in sixteenths of a degree, so a
    // span of 210 degrees is passed as 3360.
    p_.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), static_cast<int>(startDeg * 16), static_cast<int>(spanDeg * 16));
  }
  // An arrow from (x0, y0) to (x1, y1) with its head at the end.
  void Arrow(double x0, double y0, double x1, double y1, const QColor& c, double w = 1.6) {
    Line(x0, y0, x1, y1, c, w);
    // The two rear corners of the head lie 4 pixels from the tip, each 0.5 radians (about 29
    // degrees) off the shaft. For the arrow from (4, 8) to (20, 8) the angle is 0, and the corners
    // come out near (16.5, 9.9) and (16.5, 6.1). The head keeps this size whatever the length of
    // the arrow.
    const double a = std::atan2(y1 - y0, x1 - x0), h = 4.0;
    Poly({QPointF(x1, y1), QPointF(x1 - h * std::cos(a - 0.5), y1 - h * std::sin(a - 0.5)),
          QPointF(x1 - h * std::cos(a + 0.5), y1 - h * std::sin(a + 0.5))},
         c, c);
  }
  // A curved arrow around (cx, cy), head at the end of the arc.
  void CurvedArrow(double cx, double cy, double r, double startDeg, double spanDeg, const QColor& c) {
    // Drawn before the head, which then covers the round cap at the end of the arc.
    Arc(cx, cy, r, startDeg, spanDeg, c, 1.8);
    // From here on the angle is in radians, for the cmath functions, while Arc() was given
    // degrees.
    const double end = (startDeg + spanDeg) * M_PI / 180.0;
    // The sine is subtracted because angles grow counter-clockwise while y grows downwards. For
    // "undo" (centre (12, 13), radius 7, start -30, span 210) the end angle is 180 degrees and the
    // end point is (5, 13).
    const double x = cx + r * std::cos(end), y = cy - r * std::sin(end);
    // Turns the tangent round for a clockwise arc, so that the head points onwards and not back
    // along the line.
    const double dir = spanDeg > 0 ? 1 : -1;
    // The tangent of the arc at its end (screen y downwards).
    const double tx = -std::sin(end) * dir, ty = -std::cos(end) * dir;
    // The base of the head is 6 wide and centred on the end of the arc, and the tip lies 4 further
    // along the tangent, beyond the given span. For "undo" the tangent is (0, 1), straight down,
    // which gives the tip (5, 17) and the base corners (2, 13) and (8, 13). "redo" ends at 0
    // degrees with a negative span and mirrors this, with its tip at (19, 17).
    Poly({QPointF(x + tx * 4, y + ty * 4), QPointF(x - ty * 3, y + tx * 3), QPointF(x + ty * 3, y - tx * 3)}, c, c);
  }
  // Small marks in a corner: a plus, a minus or a cross.
  void Plus(double cx, double cy, const QColor& c = kGreen) {
    // The white disc hides what lies below it and keeps the sign readable, so the mark has to be
    // drawn after the picture it belongs to. With its edge it reaches 4.5 pixels from the centre,
    // so the centre should stay at least that far from the cell's border.
    Ellipse(cx, cy, 4, 4, QColor(255, 255, 255), c);
    Line(cx - 2.5, cy, cx + 2.5, cy, c, 1.6);
    Line(cx, cy - 2.5, cx, cy + 2.5, c, 1.6);
  }
  void Minus(double cx, double cy, const QColor& c = kRed) {
    // Same disc and same bar as in Plus(), so the two marks form a matching pair.
    Ellipse(cx, cy, 4, 4, QColor(255, 255, 255), c);
    Line(cx - 2.5, cy, cx + 2.5, cy, c, 1.6);
  }
  void Cross(double cx, double cy, const QColor& c = kRed) {
    // Has no disc behind it, so the picture stays visible between the arms. The arms reach 3
    // pixels from the centre in x and y, plus the round caps.
    Line(cx - 3, cy - 3, cx + 3, cy + 3, c, 2.0);
    Line(cx - 3, cy + 3, cx + 3, cy - 3, c, 2.0);
  }
  // For what the methods above don't offer: dashed lines, gradients and paths. Whoever draws
  // through it must set pen and brush first, because those of the last shape are still in force.
  // Nothing has to be put back afterwards, as the Pen methods set what they use and Draw()
  // restores the painter after each cell.
  QPainter& painter() { return p_; }

 private:
  // Not owned; it is the painter made in Draw().
  QPainter& p_;
};

// Reusable pictures.
void Cube(Pen& d, double x, double y, double s, const QColor& c) {
  // The depth of the cube, added to the right and at the top. (x, y) is therefore the corner of
  // the whole picture and not of the front face, and the whole picture is 1.4 * s wide and high:
  // "box" with s = 13 at (3, 5) ends at about (21.2, 23.2).
  const double k = s * 0.4;
  d.Poly({QPointF(x, y + k), QPointF(x + s, y + k), QPointF(x + s, y + k + s), QPointF(x, y + k + s)}, c);
  // The top is lighter and the right side darker than the front, as if the light came from above.
  // Both shades are derived from c, so callers choose only one colour.
  d.Poly({QPointF(x, y + k), QPointF(x + k, y), QPointF(x + s + k, y), QPointF(x + s, y + k)}, c.lighter(140));
  d.Poly({QPointF(x + s, y + k), QPointF(x + s + k, y), QPointF(x + s + k, y + s), QPointF(x + s, y + k + s)},
         c.darker(130));
}

void Sphere(Pen& d, double cx, double cy, double r, const QColor& c) {
  // The bright spot sits a third of the radius up and left of the centre. The rim on the far side
  // is about 1.47 * r away from it, just past the gradient's 1.4 * r, and takes the end colour
  // there.
  QRadialGradient g(QPointF(cx - r / 3, cy - r / 3), r * 1.4);
  g.setColorAt(0, c.lighter(170));
  g.setColorAt(1, c.darker(120));
  d.painter().setPen(QPen(kInk, 1));
  // A gradient brush can't go through Ellipse(), which accepts plain colours only, so this shape
  // uses the painter directly.
  d.painter().setBrush(g);
  d.painter().drawEllipse(QPointF(cx, cy), r, r);
}

void Cylinder(Pen& d, double x, double y, double w, double h, const QColor& c) {
  // Half the height of the two end ellipses, which gives them their tilt. The body runs between
  // their centres, so the whole shape stays within y and y + h.
  const double ry = w * 0.22;
  d.Rect(x, y + ry, w, h - 2 * ry, c, QColor());
  d.Ellipse(x + w / 2, y + h - ry, w / 2, ry, c.darker(115));
  // Painted over the base ellipse to hide its upper half with the outline, which leaves only the
  // front rim of the bottom in sight.
  d.Rect(x, y + ry, w, h - 2 * ry, c, QColor());
  // The body has no edge, since a full outline would draw straight lines across both ends; the two
  // sides are added by hand.
  d.Line(x, y + ry, x, y + h - ry, kInk, 1);
  d.Line(x + w, y + ry, x + w, y + h - ry, kInk, 1);
  // Comes last, so that the whole lid is visible with its rim on top of the body.
  d.Ellipse(x + w / 2, y + ry, w / 2, ry, c.lighter(140));
}

void Cone(Pen& d, double x, double y, double w, double h, const QColor& c) {
  const double ry = w * 0.2;
  d.Ellipse(x + w / 2, y + h - ry, w / 2, ry, c.darker(115));
  // Its lower side runs through the centre of the base ellipse and hides the back half of it. It
  // has no edge, so no straight line cuts across the base; the two slanted lines below supply the
  // outline.
  d.Poly({QPointF(x + w / 2, y), QPointF(x + w, y + h - ry), QPointF(x, y + h - ry)}, c, QColor());
  d.Line(x + w / 2, y, x, y + h - ry, kInk, 1);
  d.Line(x + w / 2, y, x + w, y + h - ry, kInk, 1);
}

void Sheet(Pen& d, double x, double y, double w, double h, const QColor& fill = kPaper) {
  // Size of the folded corner at the top right. It doesn't grow with the sheet, so w and h have to
  // be larger than 4.
  const double f = 4;
  d.Poly({QPointF(x, y), QPointF(x + w - f, y), QPointF(x + w, y + f), QPointF(x + w, y + h), QPointF(x, y + h)},
         fill);
  // Draws the two inner sides of the fold; the slanted outer side is already part of the outline
  // above.
  d.Polyline({QPointF(x + w - f, y), QPointF(x + w - f, y + f), QPointF(x + w, y + f)}, kInk, 1);
}

void Folder(Pen& d, double x, double y, double w, double h, const QColor& c) {
  // The tab covers the left 40 percent and starts 2 pixels below y, the body 4 pixels below. The
  // top 2 pixels of the given box stay empty: for "open", with y = 5, the tab starts at 7 and the
  // body at 9.
  d.Poly({QPointF(x, y + 2), QPointF(x + w * 0.4, y + 2), QPointF(x + w * 0.5, y + 4), QPointF(x + w, y + 4),
          QPointF(x + w, y + h), QPointF(x, y + h)},
         c);
}

void Magnifier(Pen& d, double cx, double cy, double r, const QColor& glass = QColor(220, 235, 250)) {
  // Drawn before the glass, which covers its inner end. The factor 0.7 is close to the cosine of
  // 45 degrees, so the handle starts on the rim. With centre 10 and r = 6.5 it runs from 14.55 to
  // 22.35 in x and y, which with its thick round cap just fits the cell.
  d.Line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.9, cy + r * 1.9, kBrown, 3.0);
  d.Ellipse(cx, cy, r, r, glass, kInk, 1.6);
}

void Camera(Pen& d, double x, double y, const QColor& c = kInk) {
  // (x, y) isn't the top of the picture: the two discs on the body reach up to y - 1 before their
  // edge is added. The lens ends at x + 17 and the body at y + 12. Callers need these numbers to
  // place marks beside the camera.
  d.Rect(x, y + 3, 12, 9, QColor(90, 90, 100), c);
  d.Poly({QPointF(x + 12, y + 5.5), QPointF(x + 17, y + 3), QPointF(x + 17, y + 12), QPointF(x + 12, y + 9.5)},
         QColor(120, 120, 130), c);
  d.Ellipse(x + 3, y + 1.5, 2.5, 2.5, QColor(150, 150, 160), c);
  d.Ellipse(x + 8.5, y + 1.5, 2.5, 2.5, QColor(150, 150, 160), c);
}

void Bulb(Pen& d, double cx, double cy) {
  d.Ellipse(cx, cy, 6, 6, kYellow, kInk);
  // Overlaps the lower end of the glass and is drawn after it, so the socket looks fitted on. The
  // whole bulb spans cy - 6 to cy + 9.5.
  d.Rect(cx - 3, cy + 5.5, 6, 4, QColor(160, 160, 160), kInk);
  d.Line(cx - 3, cy + 7.5, cx + 3, cy + 7.5, kInk, 0.8);
}

void Mesh(Pen& d, double x, double y, double s, const QColor& c) {
  // The three corners and an inner point m, which is joined to each of them and splits the
  // triangle into three faces. For (3, 3, 18), used by most mesh pictures, they are (3, 21), (12,
  // 3), (21, 21) and about (12, 14.2). Several pictures repeat these numbers as literals to mark a
  // corner or a face, so a change here has to be made there too.
  const QPointF a(x, y + s), b(x + s / 2, y), e(x + s, y + s), m(x + s / 2, y + s * 0.62);
  d.Poly({a, b, e}, c.lighter(130));
  d.Line(a.x(), a.y(), m.x(), m.y(), kInk, 1);
  d.Line(b.x(), b.y(), m.x(), m.y(), kInk, 1);
  d.Line(e.x(), e.y(), m.x(), m.y(), kInk, 1);
}

void MeshDots(Pen& d, double x, double y, double s, bool filled) {
  // The same four points as in Mesh(), computed again. It must therefore be called after Mesh()
  // and with the same x, y and s, or the squares miss the corners.
  for (const QPointF& q : {QPointF(x, y + s), QPointF(x + s / 2, y), QPointF(x + s, y + s), QPointF(x + s / 2, y + s * 0.62)})
    d.Rect(q.x() - 1.8, q.y() - 1.8, 3.6, 3.6, filled ? kRed : QColor(255, 255, 255), kInk, 0.8);
}

// A wire cube with the face of a side filled (0 left, 1 front, 2 right, 3
// top, 4 bottom, 5 back), or all three front faces shaded (6, iso).
void ViewCube(Pen& d, int side) {
  // The corner of the front square, its side, and the shift of the back square to the right and
  // upwards. The whole cube spans 4 to 20 in x and 2 to 18 in y.
  const double x = 4, y = 7, s = 11, k = 5;
  // Both squares list their corners in the same order, clockwise from the top left. Thus f[i] and
  // b[i] are the two ends of one depth edge, which the face table and the edge loop below rely on.
  const QPointF f[4] = {QPointF(x, y), QPointF(x + s, y), QPointF(x + s, y + s), QPointF(x, y + s)};
  const QPointF b[4] = {QPointF(x + k, y - k), QPointF(x + s + k, y - k), QPointF(x + s + k, y + s - k),
                        QPointF(x + k, y + s - k)};
  const QColor lit = kLightBlue, edge = kInk;
  if (side == 6) {
    // Cube() measures from the top of its upper face, not of the front one, hence y - k.
    Cube(d, x, y - k, s, kLightBlue);
    return;
  }
  // Without an edge, as the twelve edges are drawn over the fill afterwards.
  auto face = [&](QPointF p0, QPointF p1, QPointF p2, QPointF p3) { d.Poly({p0, p1, p2, p3}, lit, QColor()); };
  switch (side) {
    // Four corners in order around the face, going from front to back and back again. Here they
    // are (4, 7), (9, 2), (9, 13) and (4, 18); crossing the order would fill a bow-tie shape.
    case 0: face(f[0], b[0], b[3], f[3]); break;
    case 1: face(f[0], f[1], f[2], f[3]); break;
    case 2: face(f[1], b[1], b[2], f[2]); break;
    case 3: face(f[0], f[1], b[1], b[0]); break;
    case 4: face(f[3], f[2], b[2], b[3]); break;
    // Takes 5 and any other number, so an unexpected side shows as the back view.
    default: face(b[0], b[1], b[2], b[3]); break;
  }
  // Each turn draws one edge of the front square, one of the back square and the depth edge
  // between them. The index (i + 1) % 4 leads from the last corner back to the first.
  for (int i = 0; i < 4; ++i) {
    d.Line(f[i].x(), f[i].y(), f[(i + 1) % 4].x(), f[(i + 1) % 4].y(), edge, 1);
    d.Line(b[i].x(), b[i].y(), b[(i + 1) % 4].x(), b[(i + 1) % 4].y(), edge, 1);
    d.Line(f[i].x(), f[i].y(), b[i].x(), b[i].y(), edge, 1);
  }
}

// A window split into view panes: each rectangle in fractions of the window.
void Layout(Pen& d, std::initializer_list<QRectF> panes) {
  d.Rect(2.5, 3.5, 19, 17, QColor(255, 255, 255), kInk, 1.2);
  d.Rect(2.5, 3.5, 19, 3, kBlue, kInk, 1.2);
  // The panes share an area of 17 x 12 pixels that starts at (3.5, 7.5), below the title bar. One
  // pixel is taken off each width and height to leave a gap. In "layout_four" the left pane covers
  // x from 3.5 to 11, and the right one, starting at the fraction 0.5, begins at 12.
  for (const QRectF& r : panes)
    d.Rect(3.5 + r.x() * 17, 7.5 + r.y() * 12, r.width() * 17 - 1, r.height() * 12 - 1, kSky, kInk, 0.8);
}

void Clipboard(Pen& d) {
  // The board leaves the right and bottom of the cell free. The paste pictures draw their own mark
  // over its lower right part afterwards.
  d.Rect(3.5, 4.5, 13, 16, kBrown, kInk);
  d.Rect(5.5, 6.5, 9, 12, kPaper, QColor());
  d.Rect(7, 3, 6, 3, QColor(160, 160, 160), kInk);
}

void Venn(Pen& d, int kind) {
  // 0 extraction (A less B), 1 intersection, 2 union.
  QPainterPath a, b;
  // The circles span 2.5 to 15.5 and 8.5 to 21.5, so they overlap from 8.5 to 15.5, wide enough
  // for all three results to be told apart.
  a.addEllipse(QPointF(9, 12), 6.5, 6.5);
  b.addEllipse(QPointF(15, 12), 6.5, 6.5);
  // A kind other than 0 or 1 gives the union.
  QPainterPath filled = kind == 0 ? a.subtracted(b) : kind == 1 ? a.intersected(b) : a.united(b);
  QPainter& p = d.painter();
  // The result is filled without an outline, then both full circles are drawn on top. This keeps
  // the part that was cut away visible, without which an extraction would look like a mere
  // crescent.
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawPath(filled);
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(a);
  p.drawPath(b);
}

void SectionLine(Pen& d, bool closed) {
  // The same four points appear in both branches and in the loop below and must be kept equal. The
  // section pictures also aim at the third point, (16, 5), with their cross and arrows.
  if (closed)
    d.Poly({QPointF(4, 18), QPointF(8, 6), QPointF(16, 5), QPointF(20, 16)}, QColor(), kBlue, 1.6);
  else
    d.Polyline({QPointF(4, 18), QPointF(8, 6), QPointF(16, 5), QPointF(20, 16)}, kBlue, 1.6);
  // The square handles come after the line, so that they cover it at the corners.
  for (const QPointF& q : {QPointF(4, 18), QPointF(8, 6), QPointF(16, 5), QPointF(20, 16)})
    d.Rect(q.x() - 1.5, q.y() - 1.5, 3, 3, QColor(255, 255, 255), kInk, 0.8);
}

void Footprints(Pen& d) {
  d.Ellipse(8, 15, 2.5, 4, kInk, QColor());
  d.Ellipse(15, 8, 2.5, 4, kInk, QColor());
}

void Star(Pen& d, double cx, double cy, double r, const QColor& c) {
  QPolygonF star;
  // Ten corners, 36 degrees apart, alternate between the full radius and 0.45 of it. The first
  // lies at -90 degrees, which is straight up because y grows downwards. With r = 5 the inner
  // corners are 2.25 from the centre.
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r * 0.45 : r;
    star << QPointF(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  d.painter().setPen(QPen(kInk, 0.8));
  d.painter().setBrush(c);
  d.painter().drawPolygon(star);
}

void Wand(Pen& d) {
  // The stick goes first, so the star lies over its upper end. Both leave the top left of the cell
  // free for what the wizard makes.
  d.Line(4, 20, 13, 11, kInk, 2.2);
  Star(d, 16, 8, 5, kYellow);
}

void GroupOf(Pen& d) {
  d.Polyline({QPointF(5, 4), QPointF(3, 4), QPointF(3, 20), QPointF(5, 20)}, kInk, 1.4);
  d.Polyline({QPointF(19, 4), QPointF(21, 4), QPointF(21, 20), QPointF(19, 20)}, kInk, 1.4);
  d.Rect(6, 13, 6, 6, kBlue);
  Sphere(d, 15.5, 15.5, 3.5, kRed);
  Cone(d, 8, 4, 8, 8, kGreen);
}

// Maps a name to the function that draws it. Each function draws in cell coordinates from 0 to 24
// and captures nothing, so it can be run for any cell and any number of times. The map is built on
// the first call. Of two entries with the same name only the first would be kept, without any
// message, and a name that no strip uses isn't reported either.
const std::map<std::string, std::function<void(Pen&)>>& Pictures() {
  static const std::map<std::string, std::function<void(Pen&)>> pictures = {
      // Files and editing (the theme shows its own pictures where it has them).
      {"new", [](Pen& d) { Sheet(d, 5, 3, 14, 18); d.Plus(17, 17); }},
      {"open", [](Pen& d) { Folder(d, 2, 5, 20, 15, kYellow.darker(110)); d.Arrow(12, 16, 12, 7, kGreen); }},
      {"save",
       [](Pen& d) {
         d.Rect(3.5, 3.5, 17, 17, kBlue, kInk);
         d.Rect(6.5, 3.5, 11, 6, kPaper, kInk);
         d.Rect(7.5, 13.5, 9, 7, QColor(220, 220, 220), kInk);
       }},
      {"duplicate", [](Pen& d) { Cube(d, 3, 8, 9, kBlue); Cube(d, 9, 3, 9, kLightBlue); }},
      {"copy", [](Pen& d) { Sheet(d, 3, 3, 11, 14); Sheet(d, 9, 7, 11, 14); }},
      {"paste", [](Pen& d) { Clipboard(d); Sheet(d, 11, 10, 10, 12); }},
      {"undo", [](Pen& d) { d.CurvedArrow(12, 13, 7, -30, 210, kBlue); }},
      {"redo", [](Pen& d) { d.CurvedArrow(12, 13, 7, 210, -210, kBlue); }},
      {"history",
       [](Pen& d) {
         d.Ellipse(12, 12, 8.5, 8.5, kPaper, kInk, 1.4);
         d.Line(12, 12, 12, 6, kInk, 1.6);
         d.Line(12, 12, 16, 14, kInk, 1.6);
         d.Arrow(3, 20, 8, 15, kBlue, 1.4);
       }},
      // The working group.
      {"set_working_group",
       [](Pen& d) { Folder(d, 2, 4, 17, 14, kYellow.darker(110)); d.Ellipse(17, 17, 4.5, 4.5, kRed, kInk); }},
      {"pick_working_group",
       [](Pen& d) {
         Folder(d, 2, 3, 17, 14, kYellow.darker(110));
         // The pointer is drawn over the folder, and the dark default edge keeps its white shape
         // visible.
         d.Poly({QPointF(12, 10), QPointF(12, 22), QPointF(15, 19), QPointF(18, 23), QPointF(20, 22),
                 QPointF(17, 18), QPointF(21, 17)},
                QColor(255, 255, 255));
       }},
      {"reparent",
       [](Pen& d) {
         d.Rect(3, 3, 7, 5, kYellow.darker(110));
         d.Rect(14, 16, 7, 5, kYellow.darker(110));
         d.Polyline({QPointF(6.5, 8), QPointF(6.5, 18.5), QPointF(13, 18.5)}, kInk, 1.2);
         d.Arrow(12, 5, 20, 13, kGreen);
       }},
      // Viewing.
      {"dynamic_rotate", [](Pen& d) { Sphere(d, 12, 12, 5, kLightBlue); d.CurvedArrow(12, 12, 9, 200, -240, kBlue); }},
      {"zoom_window",
       [](Pen& d) {
         // Pen draws solid lines only, so the dashed frame is drawn through the painter. The
         // magnifier follows and covers the lower right part of it.
         d.painter().setPen(QPen(kInk, 1, Qt::DashLine));
         d.painter().setBrush(Qt::NoBrush);
         d.painter().drawRect(QRectF(2.5, 2.5, 14, 11));
         Magnifier(d, 12, 12, 4.5);
       }},
      {"pan",
       [](Pen& d) {
         d.Arrow(12, 12, 12, 2.5, kInk);
         d.Arrow(12, 12, 12, 21.5, kInk);
         d.Arrow(12, 12, 2.5, 12, kInk);
         d.Arrow(12, 12, 21.5, 12, kInk);
       }},
      {"zoom_in", [](Pen& d) { Magnifier(d, 10, 10, 6.5); d.Line(7, 10, 13, 10, kInk, 1.8); d.Line(10, 7, 10, 13, kInk, 1.8); }},
      {"zoom_out", [](Pen& d) { Magnifier(d, 10, 10, 6.5); d.Line(7, 10, 13, 10, kInk, 1.8); }},
      {"zoom_selected", [](Pen& d) { Magnifier(d, 10, 10, 6.5); Cube(d, 6.5, 6.5, 5, kOrange); }},
      {"zoom_all",
       [](Pen& d) {
         for (double x : {2.5, 21.5})
           for (double y : {2.5, 21.5}) {
             // The marks run inwards from each corner: at (21.5, 2.5) one goes left to 17.5 and,
             // on the next line, one goes down to 6.5.
             d.Line(x, y, x + (x < 12 ? 4 : -4), y, kInk, 1.4);
             d.Line(x, y, x, y + (y < 12 ? 4 : -4), kInk, 1.4);
           }
         Cube(d, 6, 6, 9, kBlue);
       }},
      {"hide_others",
       [](Pen& d) {
         d.Ellipse(12, 12, 9, 5, QColor(255, 255, 255), kInk, 1.2);
         d.Ellipse(12, 12, 3, 3, kBlue, kInk);
         d.Line(3, 21, 21, 3, kRed, 2.0);
       }},
      {"view_left", [](Pen& d) { ViewCube(d, 0); }},
      {"view_front", [](Pen& d) { ViewCube(d, 1); }},
      {"view_right", [](Pen& d) { ViewCube(d, 2); }},
      {"view_top", [](Pen& d) { ViewCube(d, 3); }},
      {"view_bottom", [](Pen& d) { ViewCube(d, 4); }},
      {"view_back", [](Pen& d) { ViewCube(d, 5); }},
      {"view_iso", [](Pen& d) { ViewCube(d, 6); }},
      {"layout_four",
       [](Pen& d) { Layout(d, {QRectF(0, 0, 0.5, 0.5), QRectF(0.5, 0, 0.5, 0.5), QRectF(0, 0.5, 0.5, 0.5), QRectF(0.5, 0.5, 0.5, 0.5)}); }},
      {"layout_top_front", [](Pen& d) { Layout(d, {QRectF(0, 0, 1, 0.5), QRectF(0, 0.5, 1, 0.5)}); }},
      {"layout_side_front", [](Pen& d) { Layout(d, {QRectF(0, 0, 0.5, 1), QRectF(0.5, 0, 0.5, 1)}); }},
      {"layout_one", [](Pen& d) { Layout(d, {QRectF(0, 0, 1, 1)}); }},
      {"grid",
       [](Pen& d) {
         // Five lines each way, 4.5 apart, at 3, 7.5, 12, 16.5 and 21, so the first and last also
         // close the frame.
         for (int i = 0; i < 5; ++i) {
           d.Line(3 + i * 4.5, 3, 3 + i * 4.5, 21, kGreen, 1);
           d.Line(3, 3 + i * 4.5, 21, 3 + i * 4.5, kGreen, 1);
         }
       }},
      {"working_grid",
       [](Pen& d) {
         // One line fewer each way than in "grid", which makes room for the folder in the lower
         // right corner.
         for (int i = 0; i < 4; ++i) {
           d.Line(3 + i * 4.5, 3, 3 + i * 4.5, 17, kGreen, 1);
           d.Line(3, 3 + i * 4.5, 17, 3 + i * 4.5, kGreen, 1);
         }
         Folder(d, 11, 12, 11, 10, kYellow.darker(110));
       }},
      {"snap",
       [](Pen& d) {
         // The lower half of a circle, open at the top. Its ends lie at x = 5 and x = 19 and are 4
         // wide, so they cover 3 to 7 and 17 to 21, exactly the columns of the two grey blocks set
         // on them.
         d.Arc(12, 10, 7, 180, 180, kRed, 4);
         d.Rect(3, 9, 4, 4, QColor(220, 220, 220), QColor());
         d.Rect(17, 9, 4, 4, QColor(220, 220, 220), QColor());
         d.Ellipse(12, 21, 1.8, 1.8, kInk, QColor());
       }},
      {"perspective",
       [](Pen& d) {
         d.Poly({QPointF(3, 12), QPointF(21, 4), QPointF(21, 20)}, QColor(220, 235, 250), kInk, 1.2);
         d.Line(3, 12, 21, 12, kInk, 0.8);
         Camera(d, 0, 5);
       }},
      // Animation, sensors and wizards.
      {"touch_sensor",
       [](Pen& d) {
         d.Poly({QPointF(9, 4), QPointF(9, 20), QPointF(12.5, 16.5), QPointF(15.5, 22), QPointF(18, 21),
                 QPointF(15, 15.5), QPointF(20, 15)},
                QColor(255, 255, 255));
         // Starting at 30 degrees and spanning 120, the arc is centred on the upward direction,
         // just above the fingertip at (9, 4).
         d.Arc(9, 5, 4, 30, 120, kRed, 1.2);
       }},
      {"animation",
       [](Pen& d) {
         d.Line(2, 17, 22, 17, kInk, 1.2);
         for (double x : {5.0, 12.0, 19.0})
           d.Poly({QPointF(x, 13), QPointF(x + 3, 17), QPointF(x, 21), QPointF(x - 3, 17)}, kOrange);
         d.Arrow(4, 8, 20, 8, kBlue);
       }},
      {"text_wizard",
       [](Pen& d) {
         // The wand goes first because the letter is the part that must stay whole. The letter is
         // a polygon and not drawn text, so the picture doesn't depend on the fonts of the
         // machine.
         Wand(d);
         d.Poly({QPointF(2, 2), QPointF(11, 2), QPointF(11, 5), QPointF(8, 5), QPointF(8, 13), QPointF(5, 13),
                 QPointF(5, 5), QPointF(2, 5)},
                kBlue);
       }},
      {"shape_wizard", [](Pen& d) { Wand(d); Cube(d, 2, 2, 7, kGreen); }},
      {"previous", [](Pen& d) { d.Poly({QPointF(4, 12), QPointF(16, 4), QPointF(16, 20)}, kBlue); }},
      {"next", [](Pen& d) { d.Poly({QPointF(20, 12), QPointF(8, 4), QPointF(8, 20)}, kBlue); }},
      // Modelling tools.
      {"extraction", [](Pen& d) { Venn(d, 0); }},
      {"intersection", [](Pen& d) { Venn(d, 1); }},
      {"union", [](Pen& d) { Venn(d, 2); }},
      {"mesh_editor", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); MeshDots(d, 3, 3, 18, true); }},
      {"skin_envelope",
       [](Pen& d) {
         d.Ellipse(12, 5, 3, 3, kPaper, kInk);
         // The alpha of 160 lets the lower edge of the head show through. The bones come
         // afterwards and stay at full strength.
         d.Ellipse(12, 14, 5, 7, QColor(252, 175, 62, 160), kInk);
         d.Line(12, 8, 12, 20, kInk, 1.6);
         d.Line(7, 12, 17, 12, kInk, 1.6);
       }},
      {"bind_skin",
       [](Pen& d) {
         d.Line(5, 19, 12, 8, kInk, 2.2);
         d.Line(12, 8, 19, 19, kInk, 2.2);
         d.Ellipse(12, 8, 2.5, 2.5, kRed, kInk);
         // From 200 to 340 degrees, which is the lower side of the circle, so the curve hangs
         // below the joint.
         d.Arc(12, 14, 8, 200, 140, kOrange, 2.0);
       }},
      // Previews.
      {"preview",
       [](Pen& d) {
         d.Rect(2.5, 4.5, 19, 15, QColor(255, 255, 255), kInk, 1.2);
         d.Poly({QPointF(9, 8), QPointF(17, 12), QPointF(9, 16)}, kGreen);
       }},
      {"quick_preview",
       [](Pen& d) {
         d.Poly({QPointF(4, 5), QPointF(15, 12), QPointF(4, 19)}, kGreen);
         d.Poly({QPointF(17, 3), QPointF(13, 12), QPointF(17, 12), QPointF(14, 21), QPointF(21, 9), QPointF(17, 9),
                 QPointF(20, 3)},
                kYellow);
       }},
      // Transform modes.
      {"lock",
       [](Pen& d) {
         // The upper half circle ends at (7, 10) and (17, 10), where the two short lines carry it
         // on down to the body at y = 12.
         d.Arc(12, 10, 5, 0, 180, kInk, 2.0);
         d.Line(7, 10, 7, 12, kInk, 2.0);
         d.Line(17, 10, 17, 12, kInk, 2.0);
         d.Rect(5, 12, 14, 9, kYellow);
         d.Ellipse(12, 16, 1.5, 1.5, kInk, QColor());
       }},
      {"translate",
       [](Pen& d) {
         d.Arrow(12, 12, 12, 2.5, kGreen);
         d.Arrow(12, 12, 21.5, 12, kRed);
         d.Arrow(12, 12, 4, 20, kBlue);
       }},
      {"rotate", [](Pen& d) { d.CurvedArrow(12, 12, 8, 120, -300, kOrange); d.Ellipse(12, 12, 2, 2, kInk, QColor()); }},
      {"scale",
       [](Pen& d) {
         d.Rect(3.5, 11.5, 9, 9, kLightBlue, kInk);
         d.painter().setPen(QPen(kInk, 1, Qt::DashLine));
         // Needed here, because the small square has just set a light blue brush. Without this
         // line the dashed square would be filled and would hide it.
         d.painter().setBrush(Qt::NoBrush);
         d.painter().drawRect(QRectF(3.5, 3.5, 17, 17));
         d.Arrow(10, 14, 19, 5, kRed);
       }},
      {"pivot",
       [](Pen& d) {
         d.Ellipse(12, 12, 7, 7, QColor(), kInk, 1.4);
         d.Line(12, 2, 12, 22, kRed, 1.4);
         d.Line(2, 12, 22, 12, kRed, 1.4);
       }},
      // Creation: geometry.
      {"box", [](Pen& d) { Cube(d, 3, 5, 13, kBlue); }},
      {"cylinder", [](Pen& d) { Cylinder(d, 5, 3, 14, 18, kBlue); }},
      {"cone", [](Pen& d) { Cone(d, 4, 3, 16, 19, kBlue); }},
      {"sphere", [](Pen& d) { Sphere(d, 12, 12, 8.5, kBlue); }},
      {"extrusion",
       [](Pen& d) {
         d.Poly({QPointF(3, 10), QPointF(9, 4), QPointF(21, 4), QPointF(15, 10)}, kLightBlue);
         d.Poly({QPointF(3, 10), QPointF(15, 10), QPointF(15, 21), QPointF(3, 21)}, kBlue);
         d.Poly({QPointF(15, 10), QPointF(21, 4), QPointF(21, 15), QPointF(15, 21)}, kBlue.darker(130));
       }},
      {"sweep",
       [](Pen& d) {
         // A thick arc from 40 to 140 degrees around a centre low in the cell. Its left end lies
         // near (2.8, 12.3), where the ellipse on the next line closes it like a cut face.
         d.Arc(12, 20, 12, 40, 100, kBlue, 6);
         d.Ellipse(4, 13, 2.5, 3.5, kLightBlue, kInk);
       }},
      {"sculpture",
       [](Pen& d) {
         d.Poly({QPointF(6, 21), QPointF(4, 12), QPointF(8, 3), QPointF(16, 3), QPointF(20, 12), QPointF(18, 21)},
                kBlue);
         d.Line(12, 3, 12, 21, kLightBlue, 1);
         d.Line(5, 12, 19, 12, kLightBlue, 1);
       }},
      {"revolution",
       [](Pen& d) {
         // The outline is symmetrical about x = 12 (8 and 16, 6 and 18, 9 and 15), as a turned
         // body has to be. The ellipse at the top spans the same 8 to 16 as the upper edge.
         d.Poly({QPointF(8, 21), QPointF(6, 15), QPointF(9, 9), QPointF(8, 3), QPointF(16, 3), QPointF(15, 9),
                 QPointF(18, 15), QPointF(16, 21)},
                kBlue);
         d.Ellipse(12, 3, 4, 1.5, kLightBlue, kInk);
       }},
      {"text",
       [](Pen& d) {
         // A block letter with its front, top and right faces, shaded as in Cube(). The depth is 3
         // pixels to the right and upwards.
         d.Poly({QPointF(4, 7), QPointF(18, 7), QPointF(18, 11), QPointF(13, 11), QPointF(13, 21), QPointF(9, 21),
                 QPointF(9, 11), QPointF(4, 11)},
                kBlue);
         d.Poly({QPointF(4, 7), QPointF(7, 4), QPointF(21, 4), QPointF(18, 7)}, kLightBlue);
         d.Poly({QPointF(18, 7), QPointF(21, 4), QPointF(21, 8), QPointF(18, 11)}, kBlue.darker(130));
       }},
      // Creation: grouping.
      {"group", [](Pen& d) { GroupOf(d); }},
      {"group_above",
       [](Pen& d) {
         Folder(d, 2, 2, 13, 10, kYellow.darker(110));
         d.Rect(10, 15, 8, 6, kBlue);
         d.Arrow(19, 20, 19, 5, kGreen);
       }},
      {"group_below",
       [](Pen& d) {
         d.Rect(3, 3, 8, 6, kBlue);
         Folder(d, 9, 11, 13, 10, kYellow.darker(110));
         d.Arrow(5, 10, 5, 21, kGreen);
       }},
      {"switch",
       [](Pen& d) {
         Sphere(d, 6, 12, 4.5, kBlue);
         Sphere(d, 14, 12, 3, kBlue);
         Sphere(d, 20, 12, 1.8, kBlue);
       }},
      {"reference",
       [](Pen& d) {
         d.Ellipse(8, 14, 5, 3.5, QColor(), kInk, 2.0);
         d.Ellipse(16, 10, 5, 3.5, QColor(), kBlue, 2.0);
       }},
      // Creation: environment.
      {"light", [](Pen& d) {
         Bulb(d, 12, 10);
         // Five rays from 180 to 360 degrees in steps of 45, which is the upper half because y
         // grows downwards. They start 8 from the centre, clear of the glass with its radius of 6.
         // The middle one runs from (12, 2) to (12, -0.5), and the clip of the cell trims its end.
         for (int i = 0; i < 5; ++i) {
           const double a = M_PI + i * M_PI / 4;
           d.Line(12 + 8 * std::cos(a), 10 + 8 * std::sin(a), 12 + 10.5 * std::cos(a), 10 + 10.5 * std::sin(a), kOrange, 1.4);
         }
       }},
      {"viewpoint", [](Pen& d) { Camera(d, 3, 6); }},
      {"sound",
       [](Pen& d) {
         d.Poly({QPointF(3, 9), QPointF(7, 9), QPointF(12, 4), QPointF(12, 20), QPointF(7, 15), QPointF(3, 15)},
                QColor(90, 90, 100));
         // From -45 to 45 degrees, so both waves open to the right. They are centred on the mouth
         // of the speaker, at x = 12.
         d.Arc(12, 12, 5, -45, 90, kBlue, 1.6);
         d.Arc(12, 12, 8.5, -45, 90, kBlue, 1.6);
       }},
      {"background",
       [](Pen& d) {
         d.Rect(2.5, 3.5, 19, 9, kSky, kInk);
         d.Rect(2.5, 12.5, 19, 8, kGreen, kInk);
         d.Ellipse(16, 7, 2.5, 2.5, kYellow, QColor());
       }},
      {"fog",
       [](Pen& d) {
         for (int i = 0; i < 4; ++i) {
           QPainterPath wave;
           // The four waves lie at y = 5, 9.5, 14 and 18.5. In each curve the control points sit 3
           // above and 3 below that height, which gives an S shape that comes back to y.
           const double y = 5 + i * 4.5;
           wave.moveTo(3, y);
           wave.cubicTo(7, y - 3, 9, y + 3, 12, y);
           wave.cubicTo(15, y - 3, 17, y + 3, 21, y);
           d.painter().setPen(QPen(QColor(110, 110, 120), 1.8, Qt::SolidLine, Qt::RoundCap));
           // drawPath fills even an open path with the current brush, so the brush has to be empty
           // for the wave to stay a line.
           d.painter().setBrush(Qt::NoBrush);
           d.painter().drawPath(wave);
         }
       }},
      {"navigation",
       [](Pen& d) {
         d.Ellipse(12, 12, 9, 9, kPaper, kInk, 1.2);
         d.Poly({QPointF(12, 4), QPointF(14.5, 12), QPointF(9.5, 12)}, kRed);
         d.Poly({QPointF(12, 20), QPointF(14.5, 12), QPointF(9.5, 12)}, QColor(220, 220, 220));
       }},
      {"inline",
       [](Pen& d) {
         Sheet(d, 9, 2, 12, 16);
         Cube(d, 11, 8, 5, kBlue);
         d.Arrow(2, 21, 10, 15, kGreen);
       }},
      {"layers",
       [](Pen& d) {
         // Painted from the bottom sheet to the top one, each 5 pixels higher than the last, so
         // that every upper sheet hides part of the one below.
         d.Poly({QPointF(12, 13), QPointF(22, 17), QPointF(12, 21), QPointF(2, 17)}, kLightBlue.darker(120));
         d.Poly({QPointF(12, 8), QPointF(22, 12), QPointF(12, 16), QPointF(2, 12)}, kLightBlue);
         d.Poly({QPointF(12, 3), QPointF(22, 7), QPointF(12, 11), QPointF(2, 7)}, kSky.lighter(110));
       }},
      {"layer3d",
       [](Pen& d) {
         d.Poly({QPointF(12, 10), QPointF(22, 15), QPointF(12, 20), QPointF(2, 15)}, kLightBlue);
         Cube(d, 8, 3, 7, kBlue);
       }},
      {"layer2d",
       [](Pen& d) {
         d.Poly({QPointF(12, 10), QPointF(22, 15), QPointF(12, 20), QPointF(2, 15)}, kLightBlue);
         d.Rect(7.5, 3.5, 9, 7, kOrange);
       }},
      {"layout_group",
       [](Pen& d) {
         d.Rect(2.5, 3.5, 19, 17, kPaper, kInk);
         d.Rect(4.5, 5.5, 7, 5, kOrange, kInk, 0.8);
         d.Rect(13.5, 5.5, 6, 13, kLightBlue, kInk, 0.8);
         d.Rect(4.5, 12.5, 7, 6, kGreen, kInk, 0.8);
       }},
      // Creation: protos, scripts and routes.
      {"protos",
       [](Pen& d) {
         d.Poly({QPointF(3, 7), QPointF(9, 7), QPointF(9, 4), QPointF(13, 4), QPointF(13, 7), QPointF(19, 7),
                 QPointF(19, 12), QPointF(22, 12), QPointF(22, 16), QPointF(19, 16), QPointF(19, 21), QPointF(3, 21)},
                kPurple.lighter(130));
       }},
      {"proto_instance",
       [](Pen& d) {
         d.Poly({QPointF(3, 7), QPointF(9, 7), QPointF(9, 4), QPointF(13, 4), QPointF(13, 7), QPointF(19, 7),
                 QPointF(19, 21), QPointF(3, 21)},
                kPurple.lighter(130));
         Cube(d, 6, 10, 7, kBlue);
       }},
      {"proto_declaration",
       [](Pen& d) {
         Sheet(d, 4, 2, 15, 20);
         d.Poly({QPointF(7, 10), QPointF(10, 10), QPointF(10, 8), QPointF(13, 8), QPointF(13, 10), QPointF(16, 10),
                 QPointF(16, 18), QPointF(7, 18)},
                kPurple.lighter(130));
       }},
      {"extern_proto",
       [](Pen& d) {
         d.Poly({QPointF(3, 7), QPointF(9, 7), QPointF(9, 4), QPointF(13, 4), QPointF(13, 7), QPointF(19, 7),
                 QPointF(19, 21), QPointF(3, 21)},
                kPurple.lighter(130));
         d.Ellipse(17, 17, 5, 5, kLightBlue, kInk);
         d.Line(12, 17, 22, 17, kInk, 0.8);
         d.Line(17, 12, 17, 22, kInk, 0.8);
       }},
      {"script",
       [](Pen& d) {
         Sheet(d, 4, 2, 16, 20);
         // The remainders vary the lines so they look like code: the starts are 7, 9, 7, 9 and the
         // ends 17, 16, 15, 17, at heights 8, 11.5, 15 and 18.5.
         for (int i = 0; i < 4; ++i) d.Line(7 + (i % 2) * 2, 8 + i * 3.5, 17 - (i % 3), 8 + i * 3.5, kBlue, 1.4);
       }},
      {"route",
       [](Pen& d) {
         d.Ellipse(5, 17, 3, 3, kOrange, kInk);
         d.Ellipse(19, 7, 3, 3, kGreen, kInk);
         QPainterPath path;
         path.moveTo(8, 17);
         // Starts at the right side of the orange disc. Each control point has the height of its
         // own end, so the curve leaves and arrives horizontally, which is why the arrow head
         // below can be a fixed shape pointing right.
         path.cubicTo(14, 17, 10, 7, 15, 7);
         d.painter().setPen(QPen(kInk, 1.6));
         // The brush is still the green of the second disc; left in place, it would fill the two
         // bows of the curve.
         d.painter().setBrush(Qt::NoBrush);
         d.painter().drawPath(path);
         d.Poly({QPointF(16.5, 7), QPointF(13, 4.5), QPointF(13, 9.5)}, kInk, kInk);
       }},
      {"other_node",
       [](Pen& d) {
         Cube(d, 3, 6, 12, QColor(160, 160, 170));
         for (double x : {13.0, 17.0, 21.0}) d.Ellipse(x, 20, 1.6, 1.6, kInk, QColor());
       }},
      // The copy and paste drop-downs.
      {"copy_transform", [](Pen& d) { Sheet(d, 3, 3, 11, 14); Sheet(d, 9, 7, 11, 14); d.Arrow(11, 17, 18, 10, kRed, 1.4); }},
      {"copy_appearance", [](Pen& d) { Sheet(d, 3, 3, 11, 14); Sheet(d, 9, 7, 11, 14); Sphere(d, 14.5, 14, 3.5, kOrange); }},
      {"paste_transform", [](Pen& d) { Clipboard(d); d.Arrow(8, 17, 20, 9, kRed); }},
      {"paste_position", [](Pen& d) { Clipboard(d); d.Arrow(10, 13, 21, 13, kRed); d.Arrow(10, 13, 10, 21, kGreen); }},
      {"paste_rotation", [](Pen& d) { Clipboard(d); d.CurvedArrow(15, 15, 5, 90, -270, kOrange); }},
      {"paste_scale", [](Pen& d) { Clipboard(d); d.Rect(12.5, 12.5, 8, 8, kLightBlue, kInk); }},
      {"paste_appearance", [](Pen& d) { Clipboard(d); Sphere(d, 16, 16, 4.5, kOrange); }},
      // The cross-section editor.
      {"section_add_end", [](Pen& d) { SectionLine(d, false); d.Plus(19, 5); }},
      {"section_add", [](Pen& d) { SectionLine(d, false); d.Plus(12, 12); }},
      {"section_move", [](Pen& d) { SectionLine(d, false); d.Arrow(16, 5, 20, 2, kRed, 1.2); d.Arrow(16, 5, 13, 9, kRed, 1.2); }},
      {"section_delete", [](Pen& d) { SectionLine(d, false); d.Cross(16, 5); }},
      {"section_close", [](Pen& d) { SectionLine(d, true); }},
      {"section_finish",
       [](Pen& d) {
         SectionLine(d, true);
         d.Polyline({QPointF(9, 13), QPointF(12, 17), QPointF(19, 8)}, kGreen, 2.4);
       }},
      // The browser simulation.
      {"walk", [](Pen& d) { Footprints(d); }},
      {"slide", [](Pen& d) { d.Arrow(12, 12, 3, 12, kInk); d.Arrow(12, 12, 21, 12, kInk); d.Rect(8, 8, 8, 8, kLightBlue); }},
      {"look",
       [](Pen& d) {
         d.Ellipse(12, 12, 9, 5, QColor(255, 255, 255), kInk, 1.2);
         d.Ellipse(12, 12, 3, 3, kBlue, kInk);
       }},
      {"examine", [](Pen& d) { Sphere(d, 12, 12, 6, kLightBlue); d.CurvedArrow(12, 12, 9.5, 160, -140, kInk); }},
      {"straighten",
       [](Pen& d) {
         d.Rect(2.5, 9.5, 19, 6, kYellow, kInk);
         d.Ellipse(12, 12.5, 2, 2, kGreen, kInk);
         d.Line(9, 10, 9, 15, kInk, 0.8);
         d.Line(15, 10, 15, 15, kInk, 0.8);
       }},
      {"viewpoint_previous", [](Pen& d) { Camera(d, 6, 6); d.Poly({QPointF(1, 12), QPointF(6, 8), QPointF(6, 16)}, kBlue); }},
      {"viewpoint_current", [](Pen& d) { Camera(d, 3, 6); d.Ellipse(12, 20, 2, 2, kGreen, kInk); }},
      {"viewpoint_next", [](Pen& d) { Camera(d, 1, 6); d.Poly({QPointF(23, 12), QPointF(18, 8), QPointF(18, 16)}, kBlue); }},
      {"viewpoint_create", [](Pen& d) { Camera(d, 1, 3); d.Plus(18, 18); }},
      {"snapshot",
       [](Pen& d) {
         d.Rect(2.5, 6.5, 19, 13, QColor(90, 90, 100), kInk);
         d.Rect(6.5, 4.5, 5, 2, QColor(90, 90, 100), kInk);
         d.Ellipse(12, 13, 4.5, 4.5, kLightBlue, kInk);
       }},
      {"restart", [](Pen& d) { d.CurvedArrow(12, 12, 8, 100, -320, kGreen); }},
      {"terminate", [](Pen& d) { d.Rect(5.5, 5.5, 13, 13, kRed, kInk); }},
      {"step_size",
       [](Pen& d) {
         d.Line(3, 18, 21, 18, kInk, 1.2);
         // Five ticks, 4.5 apart from 3 to 21, so the first and the last stand on the ends of the
         // scale.
         for (int i = 0; i < 5; ++i) d.Line(3 + i * 4.5, 14, 3 + i * 4.5, 18, kInk, 1.2);
         d.Arrow(5, 9, 19, 9, kBlue);
       }},
      {"pause", [](Pen& d) { d.Rect(6, 5, 4, 14, kBlue); d.Rect(14, 5, 4, 14, kBlue); }},
      {"step", [](Pen& d) { d.Poly({QPointF(5, 5), QPointF(15, 12), QPointF(5, 19)}, kGreen); d.Rect(16, 5, 3, 14, kGreen); }},
      {"run", [](Pen& d) { d.Poly({QPointF(6, 4), QPointF(20, 12), QPointF(6, 20)}, kGreen); }},
      // The mesh editor.
      {"mesh_select_all", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); MeshDots(d, 3, 3, 18, true); }},
      {"mesh_deselect", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); MeshDots(d, 3, 3, 18, false); }},
      {"mesh_pop_face",
       [](Pen& d) {
         Mesh(d, 3, 6, 18, kGreen);
         d.Arrow(12, 16, 12, 2, kRed);
       }},
      {"mesh_remove_vertex", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); d.Cross(12, 14.2); }},
      {"mesh_delete_adjacent", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); d.Cross(7, 16); d.Cross(17, 16); }},
      {"mesh_delete_selected",
       [](Pen& d) {
         Mesh(d, 3, 3, 18, kGreen);
         // The left face of the mesh above, with the inner point written as the literal (12, 14.2)
         // that Mesh() computes for these arguments.
         d.Poly({QPointF(3, 21), QPointF(12, 3), QPointF(12, 14.2)}, kOrange);
         d.Cross(18, 7);
       }},
      {"mesh_more_subdivisions", [](Pen& d) { Sphere(d, 10, 12, 7, kLightBlue); d.Plus(18, 18); }},
      {"mesh_fewer_subdivisions", [](Pen& d) { Sphere(d, 10, 12, 7, kLightBlue); d.Minus(18, 18); }},
      {"mesh_break_away",
       [](Pen& d) {
         Mesh(d, 2, 6, 14, kGreen);
         d.Poly({QPointF(14, 8), QPointF(22, 3), QPointF(22, 12)}, kOrange);
       }},
      {"mesh_copy_new", [](Pen& d) { Mesh(d, 2, 6, 14, kGreen); d.Poly({QPointF(15, 2), QPointF(22, 2), QPointF(18.5, 9)}, kOrange); d.Plus(18, 18); }},
      {"mesh_fill_gaps",
       [](Pen& d) {
         d.Poly({QPointF(3, 20), QPointF(9, 4), QPointF(12, 20)}, kGreen.lighter(130));
         d.Poly({QPointF(12, 20), QPointF(15, 4), QPointF(21, 20)}, kGreen.lighter(130));
         // Uses one side of each green triangle and so fills exactly the gap between them.
         d.Poly({QPointF(9, 4), QPointF(15, 4), QPointF(12, 20)}, kOrange);
       }},
      {"mesh_create_triangle", [](Pen& d) { d.Poly({QPointF(3, 20), QPointF(12, 4), QPointF(21, 20)}, kOrange); d.Plus(18, 8); }},
      {"mesh_force_planar",
       [](Pen& d) {
         d.Poly({QPointF(2, 14), QPointF(10, 9), QPointF(22, 9), QPointF(14, 14)}, kLightGreen);
         d.Arrow(12, 2, 12, 9, kRed);
         d.Arrow(12, 21, 12, 14, kRed);
       }},
      {"mesh_merge_coplanar",
       [](Pen& d) {
         d.Poly({QPointF(3, 5), QPointF(21, 5), QPointF(21, 19), QPointF(3, 19)}, kGreen.lighter(130));
         // Only the pen is changed: the brush left by the polygon doesn't matter, as drawLine
         // fills nothing.
         d.painter().setPen(QPen(kInk, 1, Qt::DashLine));
         d.painter().drawLine(QPointF(3, 19), QPointF(21, 5));
       }},
      {"mesh_refine_all",
       [](Pen& d) {
         Mesh(d, 3, 3, 18, kGreen);
         // Joins the midpoints of the outer sides; (7.5, 12), for instance, is halfway between (3,
         // 21) and (12, 3). They fit only the mesh drawn with 3, 3, 18.
         d.Line(7.5, 12, 16.5, 12, kInk, 0.8);
         d.Line(7.5, 12, 12, 21, kInk, 0.8);
         d.Line(16.5, 12, 12, 21, kInk, 0.8);
       }},
      {"mesh_refine_adjacent", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); d.Ellipse(7.5, 12, 2, 2, kRed, kInk); d.Ellipse(16.5, 12, 2, 2, kRed, kInk); }},
      {"mesh_refine_edges", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); d.Line(3, 21, 12, 3, kRed, 2.2); d.Ellipse(7.5, 12, 2, 2, kRed, kInk); }},
      {"mesh_refine_triangles",
       [](Pen& d) {
         d.Poly({QPointF(3, 21), QPointF(12, 3), QPointF(21, 21)}, kOrange);
         // The inner triangle has its corners on the midpoints of the outer one, so four equal
         // triangles appear.
         d.Poly({QPointF(7.5, 12), QPointF(16.5, 12), QPointF(12, 21)}, kGreen.lighter(130));
       }},
      {"mesh_refine_sphere", [](Pen& d) { Mesh(d, 3, 3, 18, kGreen); d.Ellipse(12, 14, 6, 6, QColor(), kRed, 1.4); }},
      {"mesh_turn_edge",
       [](Pen& d) {
         d.Poly({QPointF(12, 3), QPointF(21, 12), QPointF(12, 21), QPointF(3, 12)}, kGreen.lighter(130));
         d.Line(3, 12, 21, 12, kRed, 1.6);
         // The two diagonals of the square stand for the two places of the edge: solid red across
         // and dashed from top to bottom.
         d.painter().setPen(QPen(kInk, 1, Qt::DashLine));
         d.painter().drawLine(QPointF(12, 3), QPointF(12, 21));
       }},
      {"mesh_merge_ignore",
       [](Pen& d) {
         d.Arrow(3, 6, 11, 12, kInk);
         d.Arrow(21, 6, 13, 12, kInk);
         d.Ellipse(12, 17, 3, 3, kRed, kInk);
       }},
      {"mesh_merge_keep",
       [](Pen& d) {
         d.Arrow(3, 6, 11, 12, kInk);
         d.Arrow(21, 6, 13, 12, kInk);
         d.Ellipse(12, 17, 3, 3, kRed, kInk);
         // This square is the only difference from "mesh_merge_ignore", so the rest of the two
         // pictures should be changed together.
         d.Rect(16.5, 15.5, 5, 5, kOrange, kInk);
       }},
      {"mesh_invert",
       [](Pen& d) {
         d.Poly({QPointF(3, 20), QPointF(12, 4), QPointF(21, 20)}, kGreen.lighter(130));
         d.Arrow(12, 17, 12, 7, kRed);
         d.CurvedArrow(12, 12, 6, 200, 140, kBlue);
       }},
      {"mesh_mirror",
       [](Pen& d) {
         // The second triangle is this one reflected at the dashed line x = 12, each x becoming 24
         // - x: 2 turns into 22 and 10 into 14.
         d.Poly({QPointF(2, 20), QPointF(10, 6), QPointF(10, 20)}, kGreen.lighter(130));
         d.Poly({QPointF(22, 20), QPointF(14, 6), QPointF(14, 20)}, kOrange);
         d.painter().setPen(QPen(kInk, 1, Qt::DashLine));
         d.painter().drawLine(QPointF(12, 2), QPointF(12, 22));
       }},
  };
  return pictures;
}

// The grey twin: every pixel off the key colour becomes a light grey of its
// brightness, so that a disabled button shows the same picture faded.
void Fade(QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // Only an exact match is left alone. Smoothed edge pixels are a mix of the key and another
      // colour, differ from the key and are turned grey like the inside of the shape.
      if (QColor(c) == kKey) continue;
      // The weights add up to 100, so the level stays within 0 to 255 in whole numbers. Green
      // counts most, as it does for the eye.
      const int level = (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100;
      // Squeezes 0 to 255 into 128 to 224, which removes the dark tones and most of the contrast.
      // The ink (40, 40, 48) has level 40 and becomes 128 + 15 = 143, and white becomes 224.
      const int grey = 128 + level * 96 / 255;
      image.setPixel(x, y, qRgb(grey, grey, grey));
    }
}

// Renders one strip from the table. The flag complete is only ever set to false here, never to
// true, so the caller can pass the same variable to every call and learn at the end whether any
// picture was missing.
QImage Draw(const Strip& strip, bool grey, bool& complete) {
  QImage image(kCell * static_cast<int>(strip.cells.size()), kCell, QImage::Format_RGB32);
  // A new image has undefined contents, so every pixel is set before painting. Blank cells keep
  // this colour.
  image.fill(kKey);
  QPainter p(&image);
  // The pictures use fractional coordinates and slanted lines, which need smoothing to look right
  // at this size.
  p.setRenderHint(QPainter::Antialiasing, true);
  Pen pen(p);
  for (size_t i = 0; i < strip.cells.size(); ++i) {
    // Paired with restore() below. It brings back position, clip, pen and brush after each cell;
    // without it the translations would add up and one picture's brush would leak into the next.
    p.save();
    // Moves the origin to the cell's corner, so that cell 3 starts at x = 72 and every picture can
    // draw as if it were alone.
    p.translate(static_cast<double>(i) * kCell, 0);
    // Set after the translation, so it means this cell's own square. Caps and edges that reach
    // over the border are cut off instead of running into the neighbour.
    p.setClipRect(0, 0, kCell, kCell);
    // The lookup builds a std::string from the table's text, so the comparison is by content and
    // not by address.
    auto it = Pictures().find(strip.cells[i].picture);
    if (it != Pictures().end()) {
      it->second(pen);
    } else {
      std::fprintf(stderr, "Error: no picture \"%s\" for command %u\n", strip.cells[i].picture, strip.cells[i].command);
      // The loop goes on, so a single run names every missing picture. As main() draws each strip
      // twice, each one is reported twice.
      complete = false;
    }
    p.restore();
  }
  // The painter has to let go of the image before its pixels are read and changed below.
  p.end();
  // Works on the finished strip, so the grey version can't differ in shape from the coloured one.
  if (grey) Fade(image);
  // Painting is done with 32 bits per pixel; the caller receives 24-bit RGB with no fourth byte.
  return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// Ends with 0 when all files are written and all pictures were found, 1 when a file couldn't be
// written or a picture was missing, and 2 for a wrong call.
int main(int argc, char** argv) {
  // Checked before Qt sees the arguments, so Qt's own options aren't accepted on the command line;
  // the platform has to be chosen through the environment variable.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tool_strips <folder>\n");
    return 2;
  }
  // Stays alive until main() returns, so all painting and saving happens while Qt's GUI side is
  // set up.
  QGuiApplication app(argc, argv);
  // The folder must already exist, as saving an image doesn't create folders.
  const std::string folder = argv[1];
  bool complete = true;
  for (const Strip& strip : Strips()) {
    for (bool grey : {false, true}) {
      // The strip "tool1" gives tool1.bmp on the first pass and tool1_grey.bmp on the second.
      const std::string path = folder + "/" + strip.name + (grey ? "_grey" : "") + ".bmp";
      // A failed write ends the run at once and leaves the files written so far in the folder. A
      // missing picture is treated differently: its strip is still saved with a blank cell, and
      // only the final status tells of it.
      if (!Draw(strip, grey, complete).save(QString::fromStdString(path), "BMP")) {
        std::fprintf(stderr, "Error: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return complete ? 0 : 1;
}
