// The 3-D text builder: letters extruded from their glyph outlines (holes
// bridged into the outer outline, rounded or straight rims along the inset
// outline), grouped into lines and lines into a text group.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_fonts.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/glyph_contour.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/numeric.h"
#include "studio/scene/studio_utils.h"
#include "studio/scene/text_wizard.h"

namespace {


// Text as the letter font's single-byte codes: UTF-8 decoded, each character
// taken in code page 1252; characters that page lacks are left out, bytes
// that are no UTF-8 sequence are taken as they are.
std::string ToFontCodes(const char* text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*s) {
    unsigned c = *s;
    // The number of continuation bytes the lead byte promises. Bytes that cannot lead a sequence,
    // such as 0xC1 or 0xF5, get 0 and are copied as they are.
    const int extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    bool sequence = extra > 0;
    // The terminating zero fails this test, so a sequence cut off at the end of the text is not
    // read past.
    for (int k = 1; k <= extra && sequence; ++k) sequence = (s[k] & 0xC0) == 0x80;
    if (!sequence || c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++s;
      continue;
    }
    // The shifted mask leaves the lead byte's payload: 0x1F, 0x0F or 0x07. For E2 82 AC the code
    // grows from 0x2 to 0x82 to 0x20AC, which the search below finds as byte 0x80.
    unsigned code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (s[k] & 0x3F);
    s += extra + 1;
    // A code without a match pushes nothing, which is how characters outside the page drop out.
    for (unsigned b = 0x80; b <= 0xFF; ++b)
      if (ZorvCodePage1252ToUnicode(static_cast<unsigned char>(b)) == code) {
        out.push_back(static_cast<char>(b));
        break;
      }
  }
  return out;
}

// The letter font selected into a memory context for one build.
struct LetterFont {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
  TEXTMETRICA metrics{};
  // The old font goes back first because GDI does not delete a font properly while it is selected.
  // Each handle is tested, so the early returns of BuildText can leave the struct half filled.
  ~LetterFont() {
    if (dc && previous) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    if (dc) DeleteDC(dc);
  }
};

// Keeps node names to ASCII letters and digits; for other characters the letter's name has no
// suffix.
bool IsNameCharacter(unsigned char c) { return std::isalnum(c) && c < 128; }

// The width in the font's logical units, 0 for an empty line or a failed measurement; BuildText
// turns it into scene units.
double LineExtent(HDC dc, const CString& line) {
  SIZE size{};
  if (line.IsEmpty() || !GetTextExtentPoint32A(dc, line.GetString(), line.GetLength(), &size)) return 0.0;
  return size.cx;
}

// Behaviour entries of the dances: the start action and the start and stop
// events of an animation.
constexpr int kAnimationStarts = 0;
constexpr int kEventStarts = 0;
constexpr int kEventStops = 2;

// A copy of dance animation number n in its own Transform group under the
// parent, animating the node: looping, not started by itself. Null without
// that dance.
CTProc* MakeDance(CVrmlDoc* doc, int number, CNode__* parent, CNode__* animated, double period) {
  CNode__* dance = doc->GetDanceAnimation(number);
  if (!dance) return nullptr;
  auto* copy = dynamic_cast<CTProc*>(CloneNode(dance, nullptr, 0));
  if (!copy) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  // The new group is tied to the parent and the copy by its constructor, so no pointer to it is
  // kept here.
  new CGroup(identity, parent, copy);
  doc->AssignDefaultName(copy);
  // The cloned tracks would otherwise still refer to the nodes of the dance model; each is pointed
  // at the one node to be animated.
  for (POSITION pos = copy->m_NodeKeys.GetHeadPosition(); pos;)
    static_cast<CNodeKeyData*>(copy->m_NodeKeys.GetNext(pos))->m_pNode = animated;
  copy->SetCycleInterval(period > 0 ? period : 1.0);
  copy->SetLoop(1);
  copy->SetAutoStart(0);
  return copy;
}

}  // namespace

int CVrmlDoc::GetLetterContours(HDC dc, unsigned code, double& advance, int quality, CObList& contours, int& fillet,
                                double& filletSize) {
  return ReadLetterContours(dc, code, advance, quality, contours, fillet, filletSize);
}

void CVrmlDoc::CreateLetterFillets(CObList& contours, bool front, CNode__* parent, const double* placement, double a,
                                   double b, bool straight) {
  // Contour points are in font units and are divided by u. A size near zero would blow them up, so
  // 1.0 takes its place.
  const double u = std::fabs(GetGlyphUnitSize()) < 1e-7 ? 1.0 : GetGlyphUnitSize();
  const std::vector<double> profile = LetterFilletProfile(front, a, b, straight);
  for (POSITION pos = contours.GetHeadPosition(); pos;) {
    auto* contour = static_cast<CGlyphContour*>(contours.GetNext(pos));
    // A rim needs the inset outline as well as the outline itself, and at least two points to
    // sweep along.
    if (!contour->HasOffsets() || contour->m_count < 2) continue;
    CGroup* carrier = CreateSweep(parent, placement);
    auto* shape = carrier ? dynamic_cast<CShape*>(carrier->GetLinkedNode()) : nullptr;
    auto* sweep = shape ? dynamic_cast<CSweep*>(shape->m_pGeometry) : nullptr;
    if (!sweep) continue;
    sweep->m_strDefName = "Fillet";
    sweep->SetCreaseAngleDegrees(30.0);
    sweep->m_forceMesh = 1;
    sweep->SetKeepOrientation(1);
    for (int i = contour->m_count - 1; i >= 0; --i) {
      // The vector from the inset point to the outline point: its direction turns the profile
      // outwards and its length gives the local inset.
      double dx = contour->m_x[i] - contour->m_offsetX[i], dy = contour->m_y[i] - contour->m_offsetY[i];
      const double length = std::sqrt(dx * dx + dy * dy);
      if (length > 1e-300) dx /= length, dy /= length;
      // The profile is drawn for an inset of a, so it is scaled to the inset found at this point:
      // with u = 100 and a = 0.02, a length of 2 gives 1.0 and a length of 1 gives 0.5.
      const double scale = a > 1e-300 ? length / (u * a) : 0.0;
      // Rows: the local x axis (out of the letter face, scaled to the inset),
      // the local y axis along the outline, the extrusion axis, the place.
      const double matrix[12] = {dx * scale, 0, -dy * scale, -dy, 0, -dx, 0, 1, 0,
                                 contour->m_x[i] / u, 0, -contour->m_y[i] / u};
      sweep->AppendVertebra(matrix, 0);
    }
    // Takes off the two vertebrae at the head of the spine once the outline's own have been
    // appended; the second call also uses index 0 because the list has moved up.
    sweep->DeleteVertebraAt(0);
    sweep->DeleteVertebraAt(0);
    std::vector<double> xs, ys;
    for (size_t k = 0; k + 1 < profile.size(); k += 2) xs.push_back(profile[k]), ys.push_back(profile[k + 1]);
    // The record only points into xs and ys, so both must live until SetCrossSection returns.
    C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
    sweep->SetCrossSection(&record);
    sweep->m_solid = 0;
  }
}

void CVrmlDoc::ApplyAppearanceToShapes(CNode__* node, CAppearance* source) {
  if (!node || !source) return;
  CSceneWalker walker(this, SceneWalkOp::PasteAppearance, 0);
  walker.m_node = source;
  walker.Walk(node);
}

CGroup* CVrmlDoc::FindTextGroup(CNode__* node) {
  // The search includes the node itself and ends at the nearest group with wizard data, so any
  // node inside a text leads to its text group.
  for (CNode__* n = node; n; n = n->GetParent())
    if (n->m_nNodeKind == kNodeGroup && static_cast<CGroup*>(n)->m_pTextWizard) return static_cast<CGroup*>(n);
  return nullptr;
}

// Lays one line out from left to right: pen holds the x place of the next letter, and each
// character adds its step whether or not it has an outline. Each letter gets its own group under
// the line's group, holding rims and extruded faces. The dances made here are only linked to
// textAnimation, which the caller must therefore create first.
CGroup* CVrmlDoc::BuildTextLine(const CString& line, int lineNumber, HDC dc, double fontHeight, double lineWidth,
                                CTextWizardData* record, CNode__* parent, double lineOffset, CNode__* textAnimation,
                                double compression) {
  const double placement[3] = {0, 0, lineOffset};
  CGroup* lineTransform = nullptr;
  CGroup* lineGroup = CreateWrappedGroup(parent, placement, &lineTransform);
  if (!lineGroup) return nullptr;
  lineGroup->m_strDefName = "lineoftext";
  auto* textDance = dynamic_cast<CTProc*>(textAnimation);
  // Each line gets its own copy of the dance; all are started by the same text animation, so the
  // lines move together.
  if (record->m_wholeTextDance)
    if (CTProc* dance = MakeDance(this, record->m_wholeTextDanceType, lineGroup, lineGroup,
                                  record->m_wholeTextDancePeriod)) {
      if (textDance) textDance->AddTrigger(dance, kAnimationStarts, kEventStarts);
    }
  // Looked up once for the line. Null, for want of the option or of the dance, builds the letters
  // without holders and delays.
  CNode__* characterDance = record->m_characterDance ? GetDanceAnimation(record->m_characterDanceType) : nullptr;
  int letterIndex = 0;

  const double radius = record->m_filletSize <= 0 ? 0.01 : record->m_filletSize == 1 ? 0.02 : 0.03;
  const bool frontRim = record->m_filletSide == 0 || record->m_filletSide == 2;
  const bool backRim = record->m_filletSide == 1 || record->m_filletSide == 2;
  // The line factor: the line's stored length against its measured width,
  // times the whole text's compression. Below 1 it narrows the letters,
  // above 1 it spreads them apart.
  double factor = 1.0;
  const double stored =
      record->m_letterValues && lineNumber >= 0 && lineNumber < record->m_letterValueCount
          ? record->m_letterValues[lineNumber]
          : 0.0;
  // Stored lengths that are missing, zero or not finite leave the factor at 1, and a line without
  // width is never divided by.
  if (std::isfinite(stored) && std::fabs(stored) >= 1e-7 && std::fabs(lineWidth) >= 1e-7) factor = stored / lineWidth;
  factor *= compression;
  // With scale 1, no gap and a letter advance of 0.5, a factor of 0.75 narrows the letter and
  // gives a step of 0.375; a factor of 1.5 keeps its shape and gives a step of 0.75.
  const double spread = factor > 1.0 ? factor : 1.0;
  const double s = record->m_scale[0] * (factor < 1.0 ? factor : 1.0);
  const double H = fontHeight > 0 ? fontHeight : 1.0;
  double pen = 0.0;
  // Centred and right lines start by the width they are laid out to.
  if (record->m_justification == 1) pen = -0.5 * factor * lineWidth;
  else if (record->m_justification == 2) pen = -factor * lineWidth;
  const double depth = record->m_depth;

  const int count = line.GetLength();
  for (int k = 0; k < count; ++k) {
    const unsigned char code = static_cast<unsigned char>(line[k]);
    // Control codes draw nothing and do not move the pen.
    if (code < 32) continue;
    ABC abc{0, 0, 0};
    GetCharABCWidthsA(dc, code, code, &abc);
    // abcB is unsigned while abcA and abcC may be negative for overhanging letters; the cast makes
    // the sum a double, so a negative value cannot wrap round.
    const double step = ((abc.abcA + static_cast<double>(abc.abcB) + abc.abcC) / H * spread + record->m_horizontalGap) * s;

    CObList contours(10);
    double advance = 0.0;
    // fillet and filletSize go to GetLetterContours by reference, so they are set afresh for each
    // letter and a change made for one does not carry over to the next.
    int fillet = record->m_makeFillet ? 1 : 0;
    double filletSize = radius;
    if (GetLetterContours(dc, code, advance, record->m_precision, contours, fillet, filletSize)) {
      const double letterPlace[3] = {pen, 0, 0};
      const double origin[3] = {0, 0, 0};
      CGroup* letterTransform = nullptr;
      CGroup* letterParent = lineGroup;
      CString suffix;
      if (IsNameCharacter(code)) suffix = static_cast<char>(code);
      // The dance animates the letter's group, so the pen position goes on a holder around it and
      // the letter stays at the holder's origin. The dance then moves the letter about its own
      // place in the line.
      if (characterDance) {
        CGroup* holderTransform = nullptr;
        if (CGroup* holder = CreateWrappedGroup(lineGroup, letterPlace, &holderTransform)) {
          holder->m_strDefName = "letter_anmi_" + suffix;
          letterParent = holder;
        }
      }
      CGroup* letter = CreateWrappedGroup(letterParent, letterParent == lineGroup ? letterPlace : origin, &letterTransform);
      if (letter) {
        letter->m_strDefName = "letter_" + suffix;
        if (characterDance)
          if (CTProc* dance = MakeDance(this, record->m_characterDanceType, letterParent, letter,
                                        record->m_characterDancePeriod)) {
            // A one-shot delay node staggers the letters' starts.
            CGroup* delayCarrier = CreateAnimationNode(nullptr, letterParent, true);
            auto* delay = delayCarrier ? dynamic_cast<CTProc*>(delayCarrier->GetLinkedNode()) : nullptr;
            if (delay) {
              delay->SetLoop(0);
              delay->SetAutoStart(0);
              // The index counts only letters that have been built, so blanks cause no pause: a
              // stagger of 0.1 gives 0.1, 0.2, 0.3. The lower limit keeps the cycle above zero.
              delay->SetCycleInterval(std::max(0.001, record->m_staggerDelay * (letterIndex + 1)));
              if (textDance) textDance->AddTrigger(delay, kAnimationStarts, kEventStarts);
              // The dance waits for the delay to stop, so the chain runs from the text animation
              // to the delay and from there to this letter's dance.
              delay->AddTrigger(dance, kAnimationStarts, kEventStops);
            }
          }
        ++letterIndex;
        if (letterTransform) {
          // Letters are built in the x-z plane with their depth along y, so the record's height
          // scale goes to z and its depth scale to y.
          const double scale[3] = {s, record->m_scale[2], record->m_scale[1]};
          letterTransform->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 1);
        }
        const double b = fillet ? filletSize : 0.0;
        // The body starts behind the front rim. With b = 0.02, depth 0.2 and both rims, it runs
        // from 0.02 to 0.22 and the back rim is placed at 0.24; without a front rim it starts at
        // 0.
        const double front = fillet && frontRim ? b : 0.0;
        if (fillet) {
          double matrix[12];
          SetIdentityMatrix(matrix);
          if (frontRim) CreateLetterFillets(contours, true, letter, matrix, filletSize, b, record->m_filletShape == 1);
          matrix[10] = front + depth + (backRim ? b : 0.0);
          if (backRim) CreateLetterFillets(contours, false, letter, matrix, filletSize, b, record->m_filletShape == 1);
        }
        // Must come after the rims: they follow each outline by itself, while merging bridges the
        // holes into the outer outline, and a rim would then run along the bridges.
        MergeLetterHoles(contours);
        for (POSITION pos = contours.GetHeadPosition(); pos;) {
          auto* contour = static_cast<CGlyphContour*>(contours.GetNext(pos));
          // Outlines that enclose nothing (or holes left without an outline)
          // give no face.
          if (contour->m_count < 3 || std::fabs(contour->ComputeArea()) < 1e-9 || contour->m_hole) continue;
          double matrix[12];
          SetIdentityMatrix(matrix);
          matrix[10] = front;
          CGroup* carrier = CreateExtrusion(depth, letter, matrix);
          auto* shape = carrier ? dynamic_cast<CShape*>(carrier->GetLinkedNode()) : nullptr;
          auto* extrusion = shape ? dynamic_cast<CExtrusion*>(shape->m_pGeometry) : nullptr;
          if (!extrusion) continue;
          extrusion->m_strDefName = "letter";
          extrusion->SetCrossSectionFromGlyph(contour->m_x.data(), contour->m_y.data(), contour->m_count);
          extrusion->SetCaps(record->m_frontFaces ? 1 : 0, record->m_backFaces ? 1 : 0, record->m_sideFaces ? 1 : 0);
          extrusion->SetCreaseAngleDegrees(30.0);
        }
      }
    }
    // The list does not own the contours, so they are freed for each character, also when no
    // outline was read.
    DeleteGlyphContours(contours);
    // Outside the outline test, so a blank moves the pen as well.
    pen += step;
  }
  return lineGroup;
}

// Prepares the font, splits and measures the text, builds the lines, then applies appearance,
// placement and start behaviour to the finished group. The record is both input and output: its
// lines, depth and material may be changed here. Mode 0 also attaches a copy of the record and
// selects the text; mode 1 does neither and lets the animation start by itself. Null means that no
// text was built.
CGroup* CVrmlDoc::BuildText(CTextWizardData* record, const double* baseMatrix, double* out, CNode__* parent,
                            int mode) {
  (void)out;
  if (!record) return nullptr;
  if (!parent) parent = m_pWorkingGroup ? static_cast<CNode__*>(m_pWorkingGroup) : m_pRootGroup;
  if (!parent) return nullptr;

  LOGFONTA logFont = record->m_font;
  // The first state value chooses a font style over m_font; if the style cannot be converted,
  // m_font stays in use.
  if (record->m_textNodeState.m_Values[0]) {
    LOGFONTA made{};
    if (FontStyleToLogFont(&made, record->m_textNodeState.m_strFirst.GetString(), record->m_textNodeState.m_Values[1],
                           96.0))
      logFont = made;
  }
  // GDI takes a height of 0 as its default size; a negative height asks for that character height
  // without internal leading.
  if (logFont.lfHeight == 0) logFont.lfHeight = -96;
  LetterFont font;
  font.dc = CreateCompatibleDC(nullptr);
  font.font = CreateFontIndirectA(&logFont);
  if (!font.dc || !font.font) return nullptr;
  font.previous = SelectObject(font.dc, font.font);
  if (!GetTextMetricsA(font.dc, &font.metrics) || font.metrics.tmHeight <= 0) return nullptr;
  const double H = font.metrics.tmHeight;
  // Must be set before any line is built, since CreateLetterFillets divides by it. Dividing by the
  // cell height makes a line one unit high at scale 1.
  SetGlyphUnitSize(H);

  if (!record->m_text.IsEmpty()) {
    CString text = ToFontCodes(record->m_text.GetString()).c_str();
    // Lines already in the record are replaced when there is text and used as they stand when
    // there is none.
    record->m_textLines.RemoveAll();
    SplitLines(text, record->m_textLines);
  }
  if (record->m_sideFaces && record->m_depth < 0.01) record->m_depth = 0.01;
  // Also catches NaN, which passes the comparison above. A depth of 0.005 is thus raised only when
  // side faces are wanted.
  if (!std::isfinite(record->m_depth) || record->m_depth <= 0) record->m_depth = 0.01;

  std::vector<CString> lines;
  for (POSITION pos = record->m_textLines.GetHeadPosition(); pos;) lines.push_back(record->m_textLines.GetNext(pos));
  if (lines.empty()) return nullptr;
  std::vector<double> widths;
  // Scene units: an extent of 480 at a font height of 96 and a scale of 2 gives a width of 10.
  for (const CString& line : lines) widths.push_back(LineExtent(font.dc, line) * record->m_scale[0] / H);
  // A Text node's maxExtent compresses every line when the widest exceeds it.
  const double widest = *std::max_element(widths.begin(), widths.end());
  const double length = record->m_textNodeLength;
  // One factor for all lines keeps their proportions: a widest line of 10 against a length of 8
  // gives 0.8. A length of 0 means no limit.
  const double compression =
      std::isfinite(length) && std::fabs(length) >= 1e-7 && widest > length ? length / widest : 1.0;

  // The whole text's animation node starts the dances; only with a dance
  // to start (a document without the dance model builds text without).
  const bool dances = (record->m_characterDance && GetDanceAnimation(record->m_characterDanceType)) ||
                      (record->m_wholeTextDance && GetDanceAnimation(record->m_wholeTextDanceType));
  CGroup* animationCarrier = nullptr;
  CTProc* animation = nullptr;
  auto makeAnimation = [&](CNode__* under) {
    if (!dances) return;
    animationCarrier = CreateAnimationNode(nullptr, under, true);
    animation = animationCarrier ? dynamic_cast<CTProc*>(animationCarrier->GetLinkedNode()) : nullptr;
  };
  CGroup* textGroup = nullptr;
  if (lines.size() == 1) {
    // The letters add triggers to the animation, so it must exist before the line does. It is made
    // under the parent and moved into the line's group once that is there.
    makeAnimation(parent);
    textGroup = BuildTextLine(lines[0], 0, font.dc, H, widths[0], record, parent, 0.0, animation, compression);
    if (textGroup && animationCarrier) {
      animationCarrier->DetachFromParent();
      animationCarrier->AttachToParent(textGroup);
    }
  } else {
    CGroup* transform = nullptr;
    textGroup = CreateWrappedGroup(parent, nullptr, &transform);
    if (textGroup) {
      textGroup->m_strDefName = "multiline_text";
      makeAnimation(textGroup);
      // Line offsets run along z, which is down the text: a gap of 0.2 at scale 1 puts the lines
      // at 0, 1.2 and 2.4.
      const double spacing = (1.0 + record->m_verticalGap) * std::fabs(record->m_scale[1]);
      for (size_t i = 0; i < lines.size(); ++i)
        BuildTextLine(lines[i], static_cast<int>(i), font.dc, H, widths[i], record, textGroup, spacing * i,
                      animation, compression);
    }
  }
  if (!textGroup) {
    // The animation may already hang under the parent, so it is detached and deleted to leave no
    // stray node behind.
    if (animationCarrier) {
      animationCarrier->DetachFromParent();
      delete animationCarrier;
    }
    return nullptr;
  }

  // Cleared first, so an index without a material does not leave an earlier pointer in the
  // appearance.
  record->m_appearance.m_pMaterial = nullptr;
  if (CNode__* material = GetMaterialAt(record->m_materialIndex))
    record->m_appearance.m_pMaterial = DYNAMIC_DOWNCAST(CMaterial, material);
  ApplyAppearanceToShapes(textGroup, &record->m_appearance);
  if (CGroup* transform = textGroup->FindTransform(); transform && baseMatrix)
    transform->SetTransformFromMatrix(baseMatrix, false, 0);

  if (animation) {
    animation->SetAutoStart(0);
    animation->SetLoop(0);
    // Mode 1 overrides the record's start mode. A start mode other than 0 and 1 leaves the
    // animation waiting for some other trigger.
    if (mode == 1 || record->m_startMode == 0) {
      animation->SetAutoStart(1);
    } else if (record->m_startMode == 1) {
      // A touch sensor at the text starts the whole text when clicked.
      if (CGroup* carrier = CreateSensor(nullptr, textGroup, true, 0))
        if (auto* sensor = dynamic_cast<CSensor*>(carrier->GetLinkedNode())) {
          sensor->m_strDefName = "Wizard_Starter";
          sensor->AddTrigger(animation, kAnimationStarts, 0);
        }
    }
  }
  if (mode == 0) {
    // The text group gets its own copy, so the caller keeps its record, and this data is what
    // FindTextGroup later looks for.
    textGroup->SetWizardData(new CTextWizardData(record, nullptr, 0));
    SelectNode(textGroup, true);
    if (record->m_lettersAsFaceSets) {
      CObList letters(10);
      // The groups are gathered before the first merge, so the tree is not walked while merging
      // changes it.
      CollectNodesOfKind(kNodeGroup, letters, textGroup);
      for (POSITION pos = letters.GetHeadPosition(); pos;) {
        auto* group = static_cast<CGroup*>(letters.GetNext(pos));
        const CString& name = group->m_strDefName;
        // Holders of dancing letters share the first prefix and are left out by the longer one;
        // merging them would take in the dance as well.
        if (name.Left(7) == "letter_" && name.Left(12) != "letter_anmi_") MergeIntoFaceSet(group, 1, 0, 0, 0);
      }
    }
  }
  return textGroup;
}

// ---------------------------------------------------------------- the Text's mesh

namespace {

// The wizard record that builds a Text's strings with its font style.
void FillRecordFromText(CText* text, CTextWizardData& record) {
  // The strings are joined with line breaks because BuildText takes a single text and splits it
  // into lines itself.
  CString joined;
  for (POSITION pos = text->m_strings.GetHeadPosition(); pos;) {
    if (!joined.IsEmpty()) joined += "\n";
    joined += text->m_strings.GetNext(pos);
  }
  record.m_text = joined;
  record.m_depth = text->m_depth;
  record.m_frontFaces = text->m_front;
  record.m_sideFaces = text->m_side;
  record.m_backFaces = text->m_back;
  record.m_makeFillet = 0;
  record.m_characterDance = 0;
  record.m_wholeTextDance = 0;
  record.m_lettersAsFaceSets = 0;
  record.m_justification = text->m_justifyMajor == kJustifyMiddle ? 1 : text->m_justifyMajor == kJustifyEnd ? 2 : 0;
  const double size = std::isfinite(text->m_size) && text->m_size > 0 ? text->m_size : 1.0;
  // The size scales width and height only; the third entry stays 1, so the extrusion depth is not
  // scaled with the font.
  record.m_scale[0] = record.m_scale[1] = size;
  record.m_scale[2] = 1.0;
  const double spacing = std::isfinite(text->m_spacing) ? text->m_spacing : 1.0;
  // BuildText adds 1 to the gap, so a spacing of 1.5 becomes 0.5 here and again 1.5 line heights
  // there.
  record.m_verticalGap = spacing - 1.0;
  record.m_textNodeState.m_Values[0] = 1;
  record.m_textNodeState.m_Values[1] = text->m_style;
  CString family = text->m_family;
  family.Remove('"');
  record.m_textNodeState.m_strFirst = family;
  record.m_textNodeLength = std::isfinite(text->m_maxExtent) && text->m_maxExtent > 0 ? text->m_maxExtent : 0.0;
  if (text->m_lengths && text->m_lengthCount > 0) {
    // The record gets its own array instead of the Text's pointer, replacing the one it may
    // already hold.
    delete[] record.m_letterValues;
    record.m_letterValues = new double[text->m_lengthCount];
    std::copy(text->m_lengths, text->m_lengths + text->m_lengthCount, record.m_letterValues);
    record.m_letterValueCount = text->m_lengthCount;
  }
}

}  // namespace

// The letters that the text builder makes for the Text's strings and font
// style, built aside and merged into one face set in the Text's frame (the
// letters in the x-y plane, extruded along z).
CFaces* CText::BuildMesh(CVrmlDoc* document) {
  if (!document || m_strings.IsEmpty()) return nullptr;
  CTextWizardData record;
  FillRecordFromText(this, record);
  // Passed as the parent because BuildText would otherwise fall back to the document's working
  // group and put the letters into the scene.
  CGroup holder;
  double base[12];
  SetIdentityMatrix(base);
  // A quarter turn about x: the builder's extrusion axis becomes z.
  base[4] = 0, base[5] = 1, base[7] = -1, base[8] = 0;
  // With this matrix a letter top at (0.5, 0, -1) comes to (0.5, 1, 0), and depth along y turns to
  // z. Mode 1 keeps wizard data and selection out of it.
  CGroup* group = document->BuildText(&record, base, nullptr, &holder, 1);
  // The merge starts at the holder and not at the text group, so the group's own transform, which
  // carries the turn, lies inside the merged part.
  CFaces* faces = group ? document->MergeIntoFaceSet(&holder, 1, 0, 0, 1) : nullptr;
  return faces;
}
