/*
 * Reads options into the description of one primitive, draws it in a small world on an off-screen
 * device and packs the pixels into a PNG. The public functions share no state: the caller parses,
 * renders and writes in that order and carries the description, pixels and size from one to the
 * next. Pixels travel as four bytes each, with no padding between rows. Failure is a false result,
 * with a message from parsing and rendering but none from the PNG writer.
 */
#include "shape_shot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/test_application.h"

namespace {

// The caller owns the one reference of the new geometry. Names are matched exactly, so "Box" gives
// null like any unknown name.
CKvoGeometry* MakePrimitive(const std::string& name)
{
    if (name == "box")
        return new CKvoBox;
    if (name == "cone")
        return new CKvoCone;
    if (name == "cylinder")
        return new CKvoCylinder;
    if (name == "sphere")
        return new CKvoSphere;
    return nullptr;
}

// Numbers separated by commas (or the 'x' of a size), exactly n of them.
bool ParseNumbers(const char* text, int n, float* out, char separator = ',')
{
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        // strtof sets errno on a range error but does not clear it, so an older error would
        // otherwise refuse a good number.
        errno = 0;
        // With 'x' as separator "64x32" stops at the x, but "0x10" is read whole as hexadecimal
        // 16, so the separator is missing and the size is refused.
        out[i] = std::strtof(p, &end);
        if (end == p || errno == ERANGE)
            return false;
        p = end;
        // A separator is required between numbers only: "1,0" for three numbers fails here after
        // the 0.
        if (i + 1 < n) {
            if (*p != separator)
                return false;
            ++p;
        }
    }
    // Text left after the last number is refused, as in "1,2,3,".
    return *p == '\0';
}

} // namespace

bool RenderShapeShot(const sShapeShot& shot, std::vector<unsigned char>* rgba, int* width, int* height,
                     std::string* error)
{
    // The name is checked first, so an unknown shape fails before a device is set up.
    CKvoGeometry* geometry = MakePrimitive(shot.shape);
    if (!geometry) {
        *error = "unknown shape \"" + shot.shape + "\" (box, cone, cylinder or sphere)";
        return false;
    }
    CTestApplication app;
    if (!app.InitOffscreenGraphics()) {
        // Nothing else holds the geometry yet, so its reference must be dropped by hand on this
        // path.
        geometry->UnRef();
        *error = "the device library did not load";
        return false;
    }
    CKvoDevice* device = app.GetDevice();
    device->HandleSize(shot.width, shot.height);

    // The world uses app, which lives on the stack, so it must be released before this function
    // returns.
    auto* world = new CKvoWorld(&app, nullptr);
    auto* transform = new CKvoTransform;
    transform->SetTranslation(shot.translation);
    transform->SetRotation(shot.rotation);
    auto* shape = new CKvoShape;
    auto* appearance = new CKvoAppearance;
    auto* material = new CKvoMaterial;
    material->SetDiffuseColor(shot.diffuse);
    material->SetEmissiveColor(shot.emissive);
    material->SetTransparency(shot.transparency);
    appearance->SetMaterial(material);
    shape->SetAppearance(appearance);
    shape->SetGeometry(geometry);
    transform->AddChild(shape);
    world->GetLayer()->AddChild(transform);
    // Each parent now holds its child, and the layer holds the transform. Dropping the references
    // from new leaves the world as the owner, so releasing it later frees the tree.
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{material, appearance, geometry, shape, transform})
        o->UnRef();

    world->Realize();
    CKvoUpdateVisitor visitor;
    world->Traverse(&visitor);
    world->Render(device);
    device->Present(0);
    int w = 0, h = 0;
    // Without a buffer this call only asks for the size, so the result has the size of the frame
    // the device kept.
    device->ReadFrame(nullptr, 0, &w, &h);
    rgba->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    // An empty frame is not read again. At the largest size the parser admits, 8192 x 8192, the
    // buffer has 268435456 bytes, which still fits an int.
    const int copied = w > 0 && h > 0 ? device->ReadFrame(rgba->data(), static_cast<int>(rgba->size()), &w, &h) : 0;
    // Released before the result is checked, so that failure and success both free it.
    world->UnRef();
    if (copied <= 0) {
        *error = "the device kept no frame";
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

bool ParseShapeShotArguments(int argc, char** argv, sShapeShot* shot, std::string* pngPath, std::string* error)
{
    // Tracked apart from the name, because shot already has a default shape and would not show
    // that the option was left out.
    bool haveShape = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Options come in pairs, so a last word without a partner is an error whatever it says.
        if (i + 1 >= argc) {
            *error = "missing value after " + option;
            return false;
        }
        const char* value = argv[++i];
        // Zeros keep the values defined when parsing stops early: "1,0" for a colour stores 1, 0,
        // 0 before it is refused. On failure shot may therefore be partly changed.
        float v[4] = {0, 0, 0, 0};
        bool ok = true;
        if (option == "--shape") {
            shot->shape = value;
            haveShape = true;
        } else if (option == "--diffuse") {
            ok = ParseNumbers(value, 3, v);
            shot->diffuse = color3(v[0], v[1], v[2]);
        } else if (option == "--emissive") {
            ok = ParseNumbers(value, 3, v);
            shot->emissive = color3(v[0], v[1], v[2]);
        } else if (option == "--transparency") {
            ok = ParseNumbers(value, 1, v);
            shot->transparency = v[0];
        } else if (option == "--translation") {
            ok = ParseNumbers(value, 3, v);
            shot->translation = point3(v[0], v[1], v[2]);
        } else if (option == "--rotation") {
            ok = ParseNumbers(value, 4, v);
            shot->rotation = sKvoRotation(v[0], v[1], v[2], v[3]);
        } else if (option == "--size") {
            ok = ParseNumbers(value, 2, v, 'x') && v[0] >= 1 && v[1] >= 1 && v[0] <= 8192 && v[1] <= 8192;
            // A fraction is dropped: "64.5x32" gives 64 by 32.
            shot->width = static_cast<int>(v[0]);
            shot->height = static_cast<int>(v[1]);
        } else if (option == "--shot") {
            *pngPath = value;
        } else {
            *error = "unknown option " + option;
            return false;
        }
        if (!ok) {
            *error = "bad value \"" + std::string(value) + "\" for " + option;
            return false;
        }
    }
    if (!haveShape || pngPath->empty()) {
        *error = "usage: zorv_shape_shot --shape box|cone|cylinder|sphere [--diffuse R,G,B] [--emissive R,G,B] "
                 "[--transparency T] [--translation X,Y,Z] [--rotation X,Y,Z,A] [--size WxH] --shot file.png";
        return false;
    }
    return true;
}

bool WriteShapeShotPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height,
                       int channels)
{
    // The buffer must hold four bytes a pixel even when three are written. These checks come
    // before the file is opened, so bad arguments do not truncate an existing picture.
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    // Closes the file on every later return, including those after a libpng error.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Also covers a failed first allocation, since info is then null too; libpng accepts the null
    // structure here.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Made before setjmp, so that a jump back does not skip its construction or its destructor.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    // libpng reports an error in the calls below by jumping back here with a nonzero result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        // Takes the first bytes of each pixel, so three channels drop the alpha: pixel 2 is copied
        // from byte 8 of the source row to byte 6 of the output.
        for (int x = 0; x < width; ++x)
            std::memcpy(&row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels)], src + x * 4,
                        static_cast<std::size_t>(channels));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may fail to reach the disk only now, and the result of the automatic fclose
    // is not seen.
    return std::fflush(file.get()) == 0;
}
