// 3-D text timings over 100 characters of running text in DejaVu Sans at the
// wizard's letter size (96 pixels).
//
// BM_BuildTextFillets: BuildText with rounded fillets on both sides.
// BM_BuildTextFaceSets: BuildText with the letters converted to face sets.
// BM_FreeTypeDecompose: the floor, FreeType's own loading and decomposition
// of the same glyphs' outlines (no flattening, no geometry).
// Each reports the time per character as the counter "per_char".
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <memory>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/text_wizard.h"

namespace {

// Times the building of 3-D text from one fixed sentence and, for comparison, FreeType's walk over
// the same characters. The two BuildText benchmarks share one function and differ in two flags;
// each iteration gets a new document and record while the clock is paused, so no build starts in a
// document that holds earlier text. The FreeType benchmark finds its font file through Fontconfig
// and opens it once before its loop.
const char kText[] =
    "The quick brown fox jumps over the lazy dog while 42 zebras quietly graze by the old river banks now";
// sizeof counts the closing null, hence the - 1. The per_char counters use 100 as a literal and
// depend on this length.
static_assert(sizeof kText - 1 == 100, "100 characters");

void BuildOnce(benchmark::State& state, bool fillets, bool faceSets) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CVrmlDoc>();
    doc->BuildDefaultScene();
    CTextWizardData record;
    // strncpy fills the remainder with zeros, so the short name is terminated.
    std::strncpy(record.m_font.lfFaceName, "DejaVu Sans", sizeof record.m_font.lfFaceName - 1);
    // A negative lfHeight asks for the character height, not the cell height, which matches the 96
    // pixels set for FreeType below.
    record.m_font.lfHeight = -96;
    record.m_text = kText;
    record.m_characterDance = 0;
    record.m_makeFillet = fillets;
    record.m_filletSide = 2;
    record.m_lettersAsFaceSets = faceSets;
    double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    state.ResumeTiming();
    CGroup* text = doc->BuildText(&record, identity, nullptr, doc->m_pRootGroup, 0);
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    // The document is destroyed while the clock is paused, so its teardown is not counted.
    doc.reset();
    state.ResumeTiming();
  }
  // Inverted, the rate is time / (100 * iterations): a build of 200 ms reads as 2 ms per
  // character.
  state.counters["per_char"] =
      benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildTextFillets(benchmark::State& state) { BuildOnce(state, true, false); }
void BM_BuildTextFaceSets(benchmark::State& state) { BuildOnce(state, false, true); }

std::string FontFile(const char* family) {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  // Fontconfig needs both substitutions done before the match. The match is the nearest font,
  // which may be of another family if this one is not installed.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    // The name belongs to the match, so it is copied before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch) file = reinterpret_cast<char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

void BM_FreeTypeDecompose(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, FontFile("DejaVu Sans").c_str(), 0, &face)) {
    state.SkipWithError("no font");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 96);
  FT_Outline_Funcs funcs{};
  // The comma expression counts the piece and returns 0; any other value would stop the
  // decomposition.
  funcs.move_to = [](const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; };
  funcs.line_to = funcs.move_to;
  funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void* user) { return ++*static_cast<int*>(user), 0; };
  funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
    return ++*static_cast<int*>(user), 0;
  };
  for (auto _ : state) {
    int pieces = 0;
    for (const char* c = kText; *c; ++c) {
      if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &pieces);
    }
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["per_char"] =
      benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(BM_FreeTypeDecompose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTextFillets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTextFaceSets)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
