/*
 * Turns a command line into an ordered list of queries and answers them against a world loaded in
 * a player session. RunWorldProbe builds the plugin, application and window, starts the load and
 * pumps events until no load is pending, then lets the requested rounds of frames pass. RunQueries
 * comes last, because it reads the camera, graph and extents the session has built up. The
 * application and plugin are shared by these steps, and a guard object shuts them down on each way
 * out once Init has succeeded.
 */
#include "world_probe.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/behaviour/kvo_world_layer.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_host_input.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/render_thread.h"
#include "player/player_host.h"

namespace {

// Reads a whole number from 1 to 100000 that must be followed directly by the character end. For
// "64x48" the first call ends at 'x' and sets rest to "48", which a second call reads up to the
// terminating NUL.
bool ParseCount(const char* text, int* out, char end, const char** rest)
{
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (stop == text || errno == ERANGE || *stop != end || v < 1 || v > 100000)
        return false;
    *out = static_cast<int>(v);
    if (rest)
        *rest = stop + 1;
    return true;
}

// Exactly n finite numbers separated by commas.
bool ParseNumbers(const char* text, int n, float* out)
{
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        errno = 0;
        out[i] = std::strtof(p, &end);
        // strtof accepts "nan" and "inf", so finiteness is tested apart from having read
        // something. On failure out may be partly filled; the caller then drops the query.
        if (end == p || errno == ERANGE || !std::isfinite(out[i]))
            return false;
        p = end;
        if (i + 1 < n) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    // Text left over makes the value bad: "1,2,3" read as two numbers stops at the second comma,
    // and "1" already fails above for want of one.
    return *p == '\0';
}

// Status texts are not the probe's output.
void Quiet(void*, const std::string&) {}

// -0 prints as 0.
float Tidy(float v)
{
    // In the usual rounding mode -0 + 0 gives +0, while other values stay as they are. Negative
    // zeros arise here when a z of 0 is turned round.
    return v + 0.0f;
}

point3 Unit(const point3& n)
{
    // A zero vector is returned as it is instead of being divided by zero, so a pick without a
    // known normal prints 0 0 0.
    const float len = n.Mag();
    return len > 0.0f ? n * (1.0f / len) : n;
}

} // namespace

// Options and the world may come in any order, and queries keep the order in which they were
// given. On failure options may already hold the earlier arguments.
bool ParseProbeArguments(int argc, char** argv, sProbeOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--info") {
            sProbeQuery q;
            q.kind = sProbeQuery::eInfo;
            options->queries.push_back(q);
            continue;
        }
        if (arg == "--size" || arg == "--frames" || arg == "--pick" || arg == "--collide" || arg == "--terrain") {
            if (i + 1 >= argc) {
                *error = "missing value after " + arg;
                return false;
            }
            // The value is taken whatever it starts with, so coordinates such as "-9,5,..." are
            // not mistaken for an option.
            const char* value = argv[++i];
            bool ok = true;
            if (arg == "--size") {
                const char* rest = nullptr;
                // The && matters: rest is set by the first ParseCount only if that succeeds, and
                // the second one reads from it.
                ok = ParseCount(value, &options->width, 'x', &rest) && ParseCount(rest, &options->height, '\0', nullptr) &&
                     options->width <= 8192 && options->height <= 8192;
            } else if (arg == "--frames") {
                ok = ParseCount(value, &options->frames, '\0', nullptr);
            } else {
                sProbeQuery q;
                if (arg == "--pick") {
                    q.kind = sProbeQuery::ePick;
                    ok = ParseNumbers(value, 2, q.values);
                } else {
                    q.kind = arg == "--collide" ? sProbeQuery::eCollide : sProbeQuery::eTerrain;
                    ok = ParseNumbers(value, 7, q.values) && q.values[6] >= 0.0f;
                }
                if (ok)
                    options->queries.push_back(q);
            }
            if (!ok) {
                *error = "bad value \"" + std::string(value) + "\" for " + arg;
                return false;
            }
            continue;
        }
        // A lone "-" passes this test and is taken as the world's name.
        if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        }
        if (!options->world.empty()) {
            *error = "more than one world given";
            return false;
        }
        options->world = arg;
    }
    if (options->world.empty()) {
        *error = "no world given";
        return false;
    }
    return true;
}

namespace {

// The queries, on the host's thread, with the application's and the
// world's locks held as the layers' callers hold them. Points and normals
// are given and printed in the file's coordinates: with the default
// coordinate option the main layer's graph has z turned around.
void RunQueries(cKelvoApp& app, const sProbeOptions& options, std::FILE* out)
{
    // The application is locked before the world and unlocked after it. The loop below leaves a
    // query with continue, never return, so both unlocks are reached.
    app.Lock();
    CKvoWorld* world = app.GetWorld();
    if (world)
        world->Lock();
    const bool flipped = app.GetOptions(eKvoOptionCoordinateSwitch) == 1;
    // Negating z is its own inverse, so the same function converts query points on the way in and
    // results on the way out.
    auto file = [&](const point3& p) { return flipped ? point3(p.x, p.y, -p.z) : p; };
    CKvoDevice* device = app.GetDevice();
    for (const sProbeQuery& q : options.queries) {
        const float* v = q.values;
        if (q.kind == sProbeQuery::eInfo) {
            // The world's extent as the viewer reads it, in the file's
            // coordinates: a flipped box's z range turns back round.
            point3 center(0, 0, 0), mn(0, 0, 0), mx(0, 0, 0);
            CKvoBoundingBox box;
            float radius = 0.0f;
            std::size_t background = 0, foreground = 0;
            if (world) {
                radius = world->GetRadius();
                world->GetObjectCenter(&center);
                world->GetBoundingBox(&box);
                if (!box.IsEmpty())
                    box.GetMinMax(mn, mx);
                background = world->GetBackgroundLayers().size();
                foreground = world->GetForegroundLayers().size();
            }
            center = file(center);
            if (flipped) {
                // Negation swaps the ends of the range: z from 1 to 4 becomes -4 to -1. Both ends
                // are computed before either is stored.
                const float z0 = -mx.z, z1 = -mn.z;
                mn.z = z0;
                mx.z = z1;
            }
            std::fprintf(out, "radius %g\ncenter %g %g %g\nbox %g %g %g %g %g %g\nlayers %zu %zu\n", Tidy(radius),
                         Tidy(center.x), Tidy(center.y), Tidy(center.z), Tidy(mn.x), Tidy(mn.y), Tidy(mn.z),
                         Tidy(mx.x), Tidy(mx.y), Tidy(mx.z), background, foreground);
            continue;
        }
        if (q.kind == sProbeQuery::ePick) {
            // Pixels are cut towards zero, so 10.7 asks for pixel 10, and the line prints the cut
            // values.
            const int x = static_cast<int>(v[0]), y = static_cast<int>(v[1]);
            point3 hit(0, 0, 0);
            CKvoDrawable* drawable = nullptr;
            if (!world || !world->TestPick(x, y, &hit, &drawable)) {
                std::fprintf(out, "pick %d %d none\n", x, y);
                continue;
            }
            // The world answers the point and the drawable; the normal comes
            // from the same query asked of the main layer's graph.
            point3 normal(0, 0, 0);
            CKvoWorldLayer* layer = world->GetWorldLayer();
            CKvoCamera* camera = layer ? layer->GetCamera() : nullptr;
            CKvoRenderGraph* graph = layer ? layer->GetRenderGraph() : nullptr;
            if (camera && graph) {
                point3 from(0, 0, 0), to(0, 0, 0);
                camera->GetPickRay(device, x, y, &from, &to);
                sKvoRenderGraphPickList list;
                graph->TestPickFromCamera(device, camera, from, to, 0, false, &list);
                if (!list.hits.empty())
                    normal = list.hits.front().normal;
            }
            const point3 p = file(hit), n = Unit(file(normal));
            CKvoNode* owner = drawable ? drawable->GetOwner() : nullptr;
            CKvoString* name = owner ? owner->GetName() : nullptr;
            // A missing or empty name prints as "-", which keeps the last column filled for
            // readers that split the line into words.
            const char* text = name && name->GetBuf() && *name->GetBuf() ? name->GetBuf() : "-";
            std::fprintf(out, "pick %d %d hit %g %g %g %g %g %g %s\n", x, y, Tidy(p.x), Tidy(p.y), Tidy(p.z),
                         Tidy(n.x), Tidy(n.y), Tidy(n.z), text);
            continue;
        }
        const point3 from = file(point3(v[0], v[1], v[2])), to = file(point3(v[3], v[4], v[5]));
        point3 hit(0, 0, 0), normal(0, 0, 0);
        if (q.kind == sProbeQuery::eCollide) {
            if (!world || !world->TestCollision(from, to, v[6], &hit, &normal)) {
                std::fprintf(out, "collide none\n");
                continue;
            }
            const point3 p = file(hit), n = Unit(file(normal));
            std::fprintf(out, "collide hit %g %g %g %g %g %g\n", Tidy(p.x), Tidy(p.y), Tidy(p.z), Tidy(n.x),
                         Tidy(n.y), Tidy(n.z));
        } else {
            // This query yields a point and no normal, hence three numbers on its line where
            // collide has six.
            if (!world || !world->TestTerrain(from, to, v[6], &hit)) {
                std::fprintf(out, "terrain none\n");
                continue;
            }
            const point3 p = file(hit);
            std::fprintf(out, "terrain hit %g %g %g\n", Tidy(p.x), Tidy(p.y), Tidy(p.z));
        }
    }
    std::fflush(out);
    if (world)
        world->Unlock();
    app.Unlock();
}

} // namespace

int RunWorldProbe(const sProbeOptions& options, std::FILE* out)
{
    // Declared before the application that points to it, so it is destroyed after it.
    CPlayerPlugin plugin;
    plugin.SetStatusSink(&Quiet, nullptr);
    CKvoHostInputQueue::Instance().Clear();
    cKelvoApp app(nullptr, &plugin, nullptr);
    cWindow view(&app, nullptr);
    try {
        app.Init();
    } catch (const CKvoError& e) {
        std::fprintf(stderr, "Error: %s\n", e.GetText());
        return 1;
    }
    plugin.SetApplication(&app);
    // Ends the frames before the application goes, whatever the way out.
    struct Session {
        cKelvoApp& app;
        CPlayerPlugin& plugin;
        // Finish comes first, while the plugin still knows the application; what is still posted
        // runs last, with the application detached.
        ~Session()
        {
            app.Finish();
            plugin.SetApplication(nullptr);
            plugin.RunPosted();
        }
    } session{app, plugin};
    app.GetDevice()->HandleSize(options.width, options.height);
    const std::string url = PlayerWorldUrl(options.world);
    app.SetURL(url.c_str());
    plugin.BeginLoad();
    app.SceneInit();
    // Success is judged by this count growing: if it is unchanged once the loads have settled, the
    // load failed.
    const int worldsBefore = app.GetWorldCount();
    app.Start();
    while (app.GetPendingLoads() > 0) {
        app.WaitForExternalEvents();
        plugin.RunPosted();
        cRenderThread* thread = app.GetRenderThread();
        // With the render thread gone or its handle signalled, waiting on could go on forever, so
        // the loop ends and the world count decides.
        if (!thread || (thread->GetSyncHandle() && thread->GetSyncHandle()->IsSet()))
            break;
    }
    const bool failed = app.GetWorldCount() == worldsBefore;
    plugin.EndLoad(failed);
    if (failed) {
        std::string reason = plugin.GetLoadReason();
        if (reason.empty())
            reason = "not a VRML97 or X3D world";
        std::fprintf(stderr, "%s\n",
                     PlayerLoadErrorLine(options.world, cKelvoApp::LocalFileOf(url), reason).c_str());
        return 1;
    }
    for (int i = 0; i < options.frames; ++i) {
        app.WaitForExternalEvents();
        plugin.RunPosted();
    }
    RunQueries(app, options, out);
    return 0;
}
