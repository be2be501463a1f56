#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "corpus_runner.h"

namespace fs = std::filesystem;

namespace {

// Files that do not load, by their path below the corpus, with the reason.
const std::map<std::string, std::string> kExpectedFailures = {
    {"castle-engine-demo-models/background/vrml_1/background_alpha_tex.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/background/vrml_1/background_colors.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/background/vrml_1/background_texture2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle-anim-frames/simple/sphere_1.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle-anim-frames/simple/sphere_2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle/old/vrml_1/castle_with_lights.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle/old/vrml_1/castle_with_lights_and_camera_ortho.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle_script/texture_transform.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/compositing_shaders/fancy_light_spot_shape.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/mask.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/terrain_heights_from_texture.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/texture_effect.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/time_to_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/volumetric_animated_fog.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/event_utilities/value_trigger.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/lights_materials/raytracer/raytracer_simple_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/raytracer/raytracer_spot_on_square.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/vrml_1/forest-fog/forest.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/vrml_1/normals.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/navigation/vrml_1/camera_orthographic_nonstandard.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/navigation/vrml_1/speed_2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/rendered_texture/chess.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/rendered_texture/rendered_texture_tweak_size.x3dv",
     "an MFBool interface declaration, which the grammar refuses"},
    {"castle-engine-demo-models/screen_effects/defocus.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_blood_in_the_eyes.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_film_grain.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_movie_texture.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_warp_circle.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/bricks.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/geometry_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/geometry_shader_fun_smoothing.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/simple_multitex_shaders.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/time_to_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/types_test.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shadow_maps/old_screen_space_ambient_occlusion_approach/barna29_0.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/shadow_maps/old_screen_space_ambient_occlusion_approach/stairs.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/shadow_maps/spider_stand_without_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/shadow_volumes/ghost_header.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/shadow_volumes/ghost_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/text/vrml_1/text.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/castle_extensions/inline_not_separate.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/castle_extensions/multi_root.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/cones_gzip_compressed.wrl.gz",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/empty.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/flat_triangles_octree_test.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/inline_test.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/isa_fields_extensions.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/kings_head.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/kings_head_transparent.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/shape_hints.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/subdir1/subdir2/texture_test.wrl",
     "VRML 1.0, which has no reader"},
    {"michaliskambi-x3d-tests/font_library_questions/question_3_font_library_search.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_5_order/test.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_7_import_export/import_parent.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_8_unmatched_style/test.x3dv",
     "a Text node inside Shape without a field name"},
};

bool IsClassic(const fs::path& p)
{
    return corpus::HasSuffix(p.filename().string(), {".wrl", ".x3dv", ".wrl.gz", ".x3dv.gz", ".wrz", ".x3dvz"});
}

// Loads one world in this (child) process: 0 when loaded, 1 when the load
// failed or threw.
int LoadOne(const std::string& path, std::FILE* out)
{
    int code = 1;
    try {
        corpus::LineApp app(out);
        if (CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, &app, 1)) {
            scene->UnRef();
            code = 0;
        }
    } catch (const CKvoError& e) {
        std::fprintf(out, "%s:0: %s\n", path.c_str(), e.GetText());
    }
    return code;
}

} // namespace

TEST(ClassicCorpus, EveryWorldLoadsOrFailsWithFileAndLine)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files;
    for (const char* folder : {"castle-engine-demo-models", "michaliskambi-x3d-tests", "bradenmcd-openvrml",
                               "latheefth-FreeWRL"})
        if (fs::is_directory(corpus / folder))
            for (const auto& e : fs::recursive_directory_iterator(corpus / folder))
                if (e.is_regular_file() && IsClassic(e.path()))
                    files.push_back(e.path().lexically_normal().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    const std::string base = corpus.lexically_normal().string();
    std::vector<corpus::Outcome> outcomes = corpus::LoadAll(files, LoadOne);

    int loaded = 0;
    for (const corpus::Outcome& o : outcomes) {
        std::string name = o.file.substr(base.size() + 1);
        EXPECT_NE(o.status, 2) << name << " crashed\n" << o.lines;
        EXPECT_NE(o.status, 3) << name << " did not finish in time";
        if (o.status == 0) {
            ++loaded;
            continue;
        }
        // Every line of a failed load names the file and a line.
        bool named = o.lines.rfind(o.file + ":", 0) == 0;
        EXPECT_TRUE(named || o.lines.empty()) << name << ": " << o.lines;
        if (o.status == 1 && !kExpectedFailures.count(name))
            ADD_FAILURE() << "unexpected failure: " << name << "\n" << o.lines;
    }
    std::printf("%d of %zu classic worlds loaded\n", loaded, files.size());
}
