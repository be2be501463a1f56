// The Scene Access Interface verbs of an --events file: the player as an
// outside client of its application's external browser. Values are read
// and printed in the classic encoding's syntax of the field's type.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/kvo_field.h"
#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_external_browser.h"
#include "engine/host/kvo_sai.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_node.h"
#include "player/player_host.h"

namespace {

// The words of a value: numbers, names and quoted strings; brackets and
// commas separate, as in the classic encoding.
std::vector<std::string> ValueWords(const std::string& text, std::vector<bool>* quoted)
{
    // Splits the text and records, in step with the returned words, whether each one was quoted.
    // The text [ 1 0, "a b" ] gives the words 1, 0 and a b with the flags false, false, true. The
    // flags are appended, so the caller passes an empty vector.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '[' || c == ']') {
            ++i;
            continue;
        }
        // A quote opens a string only where a word would start; inside a bare word it is an
        // ordinary character. An empty pair of quotes still counts as one word, the empty one.
        if (c == '"') {
            std::string w;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // A backslash is dropped and the character after it is taken as it stands, so an
                // escaped quote does not end the string and \n gives the letter n.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                w += text[i];
            }
            ++i;
            words.push_back(w);
            quoted->push_back(true);
            continue;
        }
        // The separators were skipped above, so a bare word has at least one character and i moves
        // forward on each pass.
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ',' &&
               text[end] != '[' && text[end] != ']')
            ++end;
        words.push_back(text.substr(i, end - i));
        quoted->push_back(false);
        i = end;
    }
    return words;
}

// True only when strtod consumed the whole word: 1.5 passes, 1.5x does not. The empty word needs
// its own test, since strtod would leave end on the terminator there too. *out is written even on
// failure.
bool Number(const std::string& w, double* out)
{
    char* end = nullptr;
    *out = std::strtod(w.c_str(), &end);
    return !w.empty() && end && *end == '\0';
}

// Reads n numbers from position *at.
bool Numbers(const std::vector<std::string>& words, std::size_t* at, int n, float* out)
{
    // On failure *at rests on the word that could not be read, or at the end, and out may already
    // hold the earlier numbers, so a caller has to drop the value.
    for (int k = 0; k < n; ++k) {
        double d = 0;
        if (*at >= words.size() || !Number(words[*at], &d))
            return false;
        out[k] = static_cast<float>(d);
        ++*at;
    }
    return true;
}

// Fills the value as N floats in a row. N must therefore match the number of floats that T holds,
// and they must lie at its start.
template <class T, int N>
bool ReadFloats(const std::vector<std::string>& words, std::size_t* at, T* value)
{
    return Numbers(words, at, N, reinterpret_cast<float*>(value));
}

// Takes the words in groups of N. With N = 3, six words give two values, while five fail because
// the second value runs out; no words give an empty array. On success the caller owns one
// reference to the array.
template <class T, int N>
CKvoArray<T>* ReadFloatArray(const std::vector<std::string>& words)
{
    auto* array = new CKvoArray<T>;
    std::size_t at = 0;
    while (at < words.size()) {
        T v{};
        if (!ReadFloats<T, N>(words, &at, &v)) {
            // The values read so far are dropped, so the caller gets a whole array or none.
            array->UnRef();
            return nullptr;
        }
        array->push_back(v);
    }
    return array;
}

// Sets the text on the field as a value of its type; false when it is none.
bool SetFieldText(CKvoField* field, const std::string& text)
{
    // Each case reads the complete value before it calls SetData, so a text that does not parse
    // leaves the field as it was. SetData takes the address of the value; for strings and arrays
    // that is the address of the pointer.
    std::vector<bool> quoted;
    const std::vector<std::string> words = ValueWords(text, &quoted);
    std::size_t at = 0;
    double d = 0;
    switch (field->GetType()) {
    case eSFBool: {
        // Only all capitals or all small letters are accepted: TRUE and true pass, True does not.
        if (words.size() != 1 || (words[0] != "TRUE" && words[0] != "FALSE" && words[0] != "true" && words[0] != "false"))
            return false;
        bool b = words[0] == "TRUE" || words[0] == "true";
        field->SetData(&b);
        return true;
    }
    case eSFFloat: {
        if (words.size() != 1 || !Number(words[0], &d))
            return false;
        float f = static_cast<float>(d);
        field->SetData(&f);
        return true;
    }
    // Both types are stored as a double, so d goes in without the narrowing that eSFFloat needs.
    case eSFDouble:
    case eSFTime:
        if (words.size() != 1 || !Number(words[0], &d))
            return false;
        field->SetData(&d);
        return true;
    case eSFInt32: {
        if (words.size() != 1 || !Number(words[0], &d))
            return false;
        // The word is read as a double and the cast drops the fraction: 2.7 sets 2.
        int i = static_cast<int>(d);
        field->SetData(&i);
        return true;
    }
    case eSFString: {
        // A string with blanks must be quoted. Bare hello world makes two words and is refused; in
        // quotes it is one.
        if (words.size() != 1)
            return false;
        auto* s = new CKvoString(words[0].c_str());
        field->SetData(&s);
        // The reference made by new belongs to this function and is given up once the field has
        // been set. The array cases below do the same.
        s->UnRef();
        return true;
    }
    case eSFColor: {
        color3 c;
        // The test of at refuses surplus words: 1 0 0 passes as a color, 1 0 0 1 does not. The
        // other fixed-size types below use the same test.
        if (!ReadFloats<color3, 3>(words, &at, &c) || at != words.size())
            return false;
        field->SetData(&c);
        return true;
    }
    case eSFVec3f: {
        point3 p;
        if (!ReadFloats<point3, 3>(words, &at, &p) || at != words.size())
            return false;
        field->SetData(&p);
        return true;
    }
    case eSFVec2f: {
        sKvoPoint2 p;
        if (!ReadFloats<sKvoPoint2, 2>(words, &at, &p) || at != words.size())
            return false;
        field->SetData(&p);
        return true;
    }
    case eSFRotation: {
        sKvoRotation r;
        if (!ReadFloats<sKvoRotation, 4>(words, &at, &r) || at != words.size())
            return false;
        field->SetData(&r);
        return true;
    }
    case eMFColor:
    case eMFVec3f:
    case eMFVec2f:
    case eMFRotation:
    case eMFFloat: {
        // One untyped pointer lets the five float-based types share the SetData and UnRef below.
        // The inner switch picks only the element type, and its default can only be eMFFloat, as
        // the outer labels admit nothing else.
        void* array = nullptr;
        switch (field->GetType()) {
        case eMFColor:
            array = ReadFloatArray<color3, 3>(words);
            break;
        case eMFVec3f:
            array = ReadFloatArray<point3, 3>(words);
            break;
        case eMFVec2f:
            array = ReadFloatArray<sKvoPoint2, 2>(words);
            break;
        case eMFRotation:
            array = ReadFloatArray<sKvoRotation, 4>(words);
            break;
        default:
            array = ReadFloatArray<float, 1>(words);
            break;
        }
        if (!array)
            return false;
        field->SetData(&array);
        // A cast from void* adjusts no offset, so this relies on CKvoRefObject lying at the start
        // of each array type.
        static_cast<CKvoRefObject*>(array)->UnRef();
        return true;
    }
    // Fractions are dropped as in eSFInt32, and one word that is no number refuses the whole list.
    // No words at all set an empty array.
    case eMFInt32: {
        auto* array = new CKvoArray<int>;
        for (const std::string& w : words) {
            if (!Number(w, &d)) {
                array->UnRef();
                return false;
            }
            array->push_back(static_cast<int>(d));
        }
        field->SetData(&array);
        array->UnRef();
        return true;
    }
    // Each word becomes an element, quoted or not, so this case cannot fail: a "b c" sets two
    // strings.
    case eMFString: {
        auto* array = new CKvoArray<CKvoString*>;
        for (const std::string& w : words) {
            auto* s = new CKvoString(w.c_str());
            array->push_back(s);
            s->UnRef();
        }
        field->SetData(&array);
        array->UnRef();
        return true;
    }
    // The node types end up here as well: they can be printed by FieldText but not set from a
    // value's text.
    default:
        return false;
    }
}

// Six significant digits: 0.1 prints as 0.1 and 1234567 as 1.23457e+06. Adding 0.0 turns a
// negative zero into a plain one, so -0 is not printed.
std::string G(double d)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", d + 0.0);
    return text;
}

// Views the value as N floats in a row, the layout ReadFloats fills, and puts one blank between
// them.
template <class T, int N>
std::string FloatsText(const T& v)
{
    const float* f = reinterpret_cast<const float*>(&v);
    std::string out;
    for (int k = 0; k < N; ++k)
        out += (k ? " " : "") + G(f[k]);
    return out;
}

// Two colors print as [ 1 0 0, 0 1 0 ] and an empty array as []. ReadFloatArray takes this form
// back, since brackets and commas only separate words.
template <class T, int N>
std::string FloatArrayText(CKvoArray<T>* a)
{
    std::string out = "[";
    for (std::size_t i = 0; i < a->size(); ++i)
        out += (i ? ", " : " ") + FloatsText<T, N>((*a)[i]);
    return out + (a->empty() ? "]" : " ]");
}

// A null string, or one without a buffer, prints as an empty pair of quotes.
std::string Quoted(CKvoString* s)
{
    return std::string("\"") + (s && s->GetBuf() ? s->GetBuf() : "") + "\"";
}

// The field's value in the classic syntax; empty for a type without one here.
std::string FieldText(CKvoField* field)
{
    // GetData yields the address of the value. For strings, nodes and arrays the value is itself a
    // pointer, so those cases cast to a pointer to a pointer and follow it once more.
    void* data = field->GetData();
    switch (field->GetType()) {
    case eSFBool:
        return *static_cast<bool*>(data) ? "TRUE" : "FALSE";
    case eSFFloat:
        return G(*static_cast<float*>(data));
    case eSFDouble:
    case eSFTime:
        return G(*static_cast<double*>(data));
    case eSFInt32:
        return std::to_string(*static_cast<int*>(data));
    case eSFString:
        return Quoted(*static_cast<CKvoString**>(data));
    case eSFColor:
        return FloatsText<color3, 3>(*static_cast<color3*>(data));
    case eSFVec3f:
        return FloatsText<point3, 3>(*static_cast<point3*>(data));
    case eSFVec2f:
        return FloatsText<sKvoPoint2, 2>(*static_cast<sKvoPoint2*>(data));
    case eSFRotation:
        return FloatsText<sKvoRotation, 4>(*static_cast<sKvoRotation*>(data));
    // A node is shown by its class name and empty braces, without its fields; a null one prints as
    // NULL. The eMFNode case uses the same form for its elements.
    case eSFNode: {
        CKvoNode* n = *static_cast<CKvoNode**>(data);
        return n ? std::string(n->GetClass()->GetName()) + " { }" : "NULL";
    }
    case eMFColor:
        return FloatArrayText<color3, 3>(*static_cast<CKvoArray<color3>**>(data));
    case eMFVec3f:
        return FloatArrayText<point3, 3>(*static_cast<CKvoArray<point3>**>(data));
    case eMFVec2f:
        return FloatArrayText<sKvoPoint2, 2>(*static_cast<CKvoArray<sKvoPoint2>**>(data));
    case eMFRotation:
        return FloatArrayText<sKvoRotation, 4>(*static_cast<CKvoArray<sKvoRotation>**>(data));
    case eMFFloat:
        return FloatArrayText<float, 1>(*static_cast<CKvoArray<float>**>(data));
    case eMFInt32: {
        auto* a = *static_cast<CKvoArray<int>**>(data);
        std::string out = "[";
        for (std::size_t i = 0; i < a->size(); ++i)
            out += (i ? ", " : " ") + std::to_string((*a)[i]);
        return out + (a->empty() ? "]" : " ]");
    }
    case eMFString: {
        auto* a = *static_cast<CKvoArray<CKvoString*>**>(data);
        std::string out = "[";
        for (std::size_t i = 0; i < a->size(); ++i)
            out += (i ? ", " : " ") + Quoted((*a)[i]);
        return out + (a->empty() ? "]" : " ]");
    }
    case eMFNode: {
        auto* a = *static_cast<CKvoArray<CKvoNode*>**>(data);
        std::string out = "[";
        for (std::size_t i = 0; i < a->size(); ++i)
            out += std::string(i ? ", " : " ") + ((*a)[i] ? std::string((*a)[i]->GetClass()->GetName()) + " { }" : "NULL");
        return out + (a->empty() ? "]" : " ]");
    }
    default:
        return std::string();
    }
}

// The flush sends each answer out at once, even when stdout is a pipe or a file and would
// otherwise be buffered.
void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The caller receives the array's one reference and must give it up after the browser call.
CKvoArray<CKvoString*>* OneUrl(const std::string& url)
{
    auto* urls = new CKvoArray<CKvoString*>;
    auto* s = new CKvoString(url.c_str());
    urls->push_back(s);
    s->UnRef();
    return urls;
}

// Takes an axis by letter or by digit and gives 0 to 2, or -1 for other words. The view verb casts
// the result straight to eKvoBrowserNavAxis, so the numbers have to agree with that enum.
int AxisOf(const std::string& word)
{
    if (word == "x" || word == "X" || word == "0")
        return 0;
    if (word == "y" || word == "Y" || word == "1")
        return 1;
    if (word == "z" || word == "Z" || word == "2")
        return 2;
    return -1;
}

// Runs the call with the application's lock and then the world's held (the
// frame's order): viewpoint and view changes touch the world directly.
template <class F>
void UnderWorldLock(cKelvoApp& app, F&& call)
{
    // The world is fetched only once the application's lock is held, and the unlocking runs in
    // reverse order on the same pointer. Without a world the call still runs, under the
    // application's lock alone.
    app.Lock();
    CKvoWorld* world = app.GetWorld();
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Lock();
    call();
    if (world)
        reinterpret_cast<CKvoObject*>(world)->Unlock();
    app.Unlock();
}

} // namespace

// The match is exact, case included. A new verb needs an entry here, a form in PlayerCheckSaiEvent
// and a branch in PlayerApplySaiEvent.
bool PlayerIsSaiVerb(const std::string& verb)
{
    static const char* const verbs[] = {"info", "set",    "get",    "begin",     "end",  "string", "url",
                                        "load", "route", "unroute", "create", "viewpoint", "view"};
    for (const char* v : verbs)
        if (verb == v)
            return true;
    return false;
}

// Gives an empty string for a well-formed event and otherwise the message to show, such as "get"
// takes DEF FIELD. PlayerApplySaiEvent indexes the arguments without counting them, so an event
// has to pass here first.
std::string PlayerCheckSaiEvent(const sPlayerEvent& e)
{
    const std::size_t n = e.args.size();
    const std::string& v = e.verb;
    auto need = [&](bool ok, const char* form) { return ok ? std::string() : "\"" + v + "\" takes " + form; };
    if (v == "info" || v == "begin" || v == "end")
        return need(n == 0, "no arguments");
    // At least three, because a value may be several words, as in the 1 0 0 of a color.
    if (v == "set")
        return need(n >= 3, "DEF FIELD VALUE");
    if (v == "get")
        return need(n == 2, "DEF FIELD");
    if (v == "string")
        return need(n >= 2, "DEF FIELD TEXT");
    if (v == "url")
        return need(n == 3, "DEF FIELD URL");
    if (v == "load")
        return need(n == 1, "URL");
    if (v == "route" || v == "unroute")
        return need(n == 4, "FROM OUT TO IN");
    if (v == "create")
        return need(n == 1, "TYPE");
    // The count is tested first, so args[0] is not touched when there are no arguments.
    if (v == "viewpoint")
        return need(n == 1 && (e.args[0] == "first" || e.args[0] == "last" || e.args[0] == "next" ||
                               e.args[0] == "previous"),
                    "first|last|next|previous");
    // The line view rotate y 15 passes; view rotate w 15 fails, as AxisOf gives -1. The amount
    // parsed here serves only as a test of the word.
    if (v == "view") {
        double amount = 0;
        return need(n == 3 && (e.args[0] == "move" || e.args[0] == "rotate" || e.args[0] == "orbit") &&
                        AxisOf(e.args[1]) >= 0 && Number(e.args[2], &amount),
                    "move|rotate|orbit x|y|z AMOUNT");
    }
    return "unknown verb \"" + v + "\"";
}

// Gives up the one reference held for each stored route and each node handle. The maps are emptied
// too, so a second call finds nothing to release.
void sPlayerSaiState::Release()
{
    for (auto& [key, route] : routes)
        route->UnRef();
    routes.clear();
    for (auto& [node, handle] : handles)
        handle->UnRef();
    handles.clear();
}

// Expects an event that PlayerCheckSaiEvent has accepted. Each verb's branch returns when done.
// The verbs that need only the browser come first, then those that use the execution context, and
// last those that work on one node's field.
void PlayerApplySaiEvent(cKelvoApp& app, const sPlayerEvent& e, sPlayerSaiState* state)
{
    CKvoExternalBrowser* browser = app.GetBrowser();
    const std::string& v = e.verb;
    if (v == "begin") {
        browser->beginUpdate();
        return;
    }
    if (v == "end") {
        browser->endUpdate();
        return;
    }
    if (v == "load") {
        CKvoArray<CKvoString*>* urls = OneUrl(e.args[0]);
        browser->loadUrl(urls, nullptr, nullptr);
        urls->UnRef();
        return;
    }
    // The last branch can only be previous, as the check admits just four words.
    if (v == "viewpoint") {
        UnderWorldLock(app, [&] {
            const std::string& which = e.args[0];
            if (which == "first")
                browser->firstViewpoint();
            else if (which == "last")
                browser->lastViewpoint();
            else if (which == "next")
                browser->nextViewpoint();
            else
                browser->previousViewpoint();
        });
        return;
    }
    if (v == "view") {
        // The check has refused a word for which AxisOf gives -1, so the cast gets 0, 1 or 2.
        const auto axis = static_cast<eKvoBrowserNavAxis>(AxisOf(e.args[1]));
        const int amount = std::atoi(e.args[2].c_str());
        UnderWorldLock(app, [&] {
            if (e.args[0] == "move")
                browser->moveView(axis, amount);
            else if (e.args[0] == "rotate")
                browser->rotateView(axis, amount);
            else
                browser->orbitView(axis, amount);
        });
        return;
    }
    CKvoExecutionContext* ctx = browser->getExecutionContext();
    // Gives up the context's reference on whichever return is taken, so the branches below can
    // leave early. The context may be null, and each use below allows for that.
    struct Release {
        CKvoObject* o;
        ~Release()
        {
            if (o)
                o->UnRef();
        }
    } releaseContext{ctx};
    if (v == "info") {
        Print(std::string("info name ") + browser->getName());
        Print(std::string("info version ") + browser->getVersion());
        // Without a context the answers are empty or 0, so the same six lines are printed in
        // either case.
        const char* spec = ctx ? ctx->GetSpecificationVersion() : nullptr;
        Print(std::string("info spec ") + (spec ? spec : ""));
        Print("info encoding " + std::to_string(ctx ? static_cast<int>(ctx->GetEncoding()) : 0));
        const char* url = ctx ? ctx->GetWorldURL() : nullptr;
        Print(std::string("info worldurl ") + (url ? url : ""));
        Print("info speed " + G(browser->getCurrentSpeed()));
        return;
    }
    if (v == "create") {
        // The node is made only to report whether the type can be created. It is not put into the
        // scene, and its reference is dropped at once.
        CKvoSAINode* node = ctx ? ctx->CreateNode(e.args[0].c_str()) : nullptr;
        Print("create " + e.args[0] + (node ? " ok" : " null"));
        if (node)
            node->UnRef();
        return;
    }
    if (v == "route" || v == "unroute") {
        // The four words form the key under which a route is remembered, so unroute must repeat
        // the words of the route line exactly.
        const std::string key = e.args[0] + " " + e.args[1] + " " + e.args[2] + " " + e.args[3];
        if (v == "unroute") {
            // A route that was not made by a route event is passed over, and this verb prints
            // nothing. The map's reference is given up even when there is no context to remove the
            // route from.
            auto it = state->routes.find(key);
            if (it != state->routes.end()) {
                if (ctx)
                    ctx->RemoveRoute(it->second);
                it->second->UnRef();
                state->routes.erase(it);
            }
            return;
        }
        CKvoSAINode* from = ctx ? ctx->GetNode(e.args[0].c_str()) : nullptr;
        CKvoSAINode* to = ctx ? ctx->GetNode(e.args[2].c_str()) : nullptr;
        // The nodes come from ctx, so when both are there ctx is too. Their references are needed
        // only for this call and are dropped below whether or not a route was made.
        CKvoSAIRoute* route = from && to ? ctx->AddRoute(from, e.args[1].c_str(), to, e.args[3].c_str()) : nullptr;
        if (from)
            from->UnRef();
        if (to)
            to->UnRef();
        Print(route ? "route ok" : "route null");
        if (route) {
            // The same route may be asked for twice. The map keeps one reference per key, so the
            // older one is given up before it is overwritten.
            auto it = state->routes.find(key);
            if (it != state->routes.end())
                it->second->UnRef();
            state->routes[key] = route;
        }
        return;
    }
    // The verbs on one node's field.
    const std::string& def = e.args[0];
    const std::string& name = e.args[1];
    CKvoSAINode* handle = ctx ? ctx->GetNode(def.c_str()) : nullptr;
    if (handle) {
        // One handle is kept per node, however often the node is named. A new key starts as null
        // and takes this handle; otherwise the fresh handle is released and the kept one used. The
        // map owns the reference until sPlayerSaiState::Release, so the code below must not
        // release it.
        CKvoSAINode*& kept = state->handles[handle->GetNode()];
        if (kept)
            handle->UnRef();
        else
            kept = handle;
        handle = kept;
    }
    // Prints nothing, and a name that finds no node is passed over.
    if (v == "url") {
        if (handle) {
            CKvoArray<CKvoString*>* urls = OneUrl(e.args[2]);
            browser->createVrmlFromUrl(urls, handle->GetNode(), name.c_str(), nullptr, nullptr);
            urls->UnRef();
        }
        return;
    }
    // A missing context, node or field all end as a null field, so the verbs below need only test
    // that.
    CKvoField* field = handle ? handle->GetField(name.c_str()) : nullptr;
    const std::string prefix = v + " " + def + " " + name + " ";
    if (v == "get") {
        // Empty text means no field or a type FieldText cannot print. An empty string field is not
        // confused with this, since it prints as a pair of quotes.
        const std::string text = field ? FieldText(field) : std::string();
        Print(prefix + (text.empty() ? "null" : text));
        return;
    }
    // Silent on success; only a missing field or a value that does not fit its type prints a line.
    if (v == "set") {
        // The value is the rest of the line, blanks and all.
        if (!field || !SetFieldText(field, e.rest))
            Print(prefix + "null");
        return;
    }
    if (v == "string") {
        auto* owned = new CKvoString(e.rest.c_str());
        // The text is parsed only when the target is an eMFNode field; otherwise the scene stays
        // null and the answer is string null.
        CKvoSAIScene* scene = field && field->GetType() == eMFNode ? browser->createVrmlFromString(owned, browser)
                                                                   : nullptr;
        owned->UnRef();
        if (!scene) {
            Print("string null");
            return;
        }
        // The vector and the handles in it belong to this code: each handle is released in the
        // loop and the vector deleted after it.
        std::vector<CKvoSAINode*>* roots = scene->GetRootNodes();
        auto* nodes = new CKvoArray<CKvoNode*>;
        for (CKvoSAINode* h : *roots) {
            // The node enters the array before it is taken out of the scene, so it is already in
            // its new list when the scene lets go of it.
            if (h->GetNode())
                nodes->push_back(h->GetNode());
            // The nodes leave the text's scene for the world.
            scene->RemoveRootNode(h);
            h->UnRef();
        }
        delete roots;
        field->SetData(&nodes);
        // The count comes from the array, so a root handle without a node is left out. It has to
        // be read before the array's reference is given up.
        Print("string " + std::to_string(nodes->size()));
        nodes->UnRef();
        scene->UnRef();
        return;
    }
}
