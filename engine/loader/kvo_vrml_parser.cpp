/*
 * Turns classic-encoding world text into loader calls. Run makes a lexer, checks the header of a
 * file and starts the generated parser, whose reductions gather numbers, integers, strings and
 * booleans in member vectors. When a field or declaration ends, MakeValue turns what was gathered
 * into one value, and the loader takes it by pointer before the next value overwrites it. Names,
 * classes and field checks are answered from small caches that hold only while the epoch and their
 * keys stay the same. Errors are thrown as CKvoError and end in Run, which frees the lexer and
 * everything kept for the load.
 */
#include "engine/loader/kvo_vrml_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/loader/kvo_vrml_lexer.h"

int kvovrmlparse(CKvoVrmlParser* P);

CKvoVrmlParser::CKvoVrmlParser(CKvoFileLoader* loader) : CKvoSceneReader(loader)
{
    // Clearing a vector keeps its capacity, so after this most values are gathered without a new
    // allocation.
    m_numbers.reserve(256);
    m_integers.reserve(1024);
    m_strings.reserve(128);
}

CKvoVrmlParser::~CKvoVrmlParser()
{
    delete m_lexer;
    ReleaseHeld();
    ReleaseKept();
}

// World text is measured up to its first NUL, and a null source counts as length 0. A path is
// passed with length 0, since the length is only for text. Text that may hold NUL bytes has to
// come through LoadText.
int CKvoVrmlParser::Load(const char* source, bool fromFile)
{
    return Run(source, source && !fromFile ? std::strlen(source) : 0, fromFile);
}

int CKvoVrmlParser::LoadText(const char* text, std::size_t length) { return Run(text, length, false); }

int CKvoVrmlParser::Run(const char* source, std::size_t length, bool fromFile)
{
    int status = 0;
    try {
        m_lexer = new CKvoVrmlLexer(source, length, this, fromFile);
        // World text skips the header check and keeps this 1, so it is loaded as version "3.0";
        // only a file whose header gives 0 is set to "2.0".
        int header = 1;
        if (fromFile) {
            if (!m_lexer->IsOpen())
                Error("Couldn't open file");
            header = m_lexer->ReadHeader();
            if (header == 2)
                Error("Unrecognized file header");
        }
        m_loader->SetEncodingType(eKvoEncodingClassic);
        m_loader->SetSpecificationVersion(header == 0 ? "2.0" : "3.0");
        // An error thrown anywhere below here unwinds through the generated parser to the catch,
        // so the cleanup after it runs for good and failed loads alike.
        Parse();
    } catch (const CKvoError& error) {
        WriteToConsole(error.GetText());
        WriteToConsole("Done parsing with errors.");
        status = 1;
    }
    delete m_lexer;
    m_lexer = nullptr;
    // The vectors go first, since m_strings holds plain pointers to strings that ReleaseKept may
    // free.
    ClearValues();
    ReleaseKept();
    return status;
}

int CKvoVrmlParser::GetLineNumber() { return m_lexer ? m_lexer->GetLineNumber() : 0; }

void CKvoVrmlParser::Parse()
{
    m_errors = 0;
    kvovrmlparse(this);
}

// Does not return: the throw leaves the grammar action or lexer call that reported the error. The
// line number is read here, while the lexer still exists; Run deletes it only after the catch. A
// message longer than 511 characters is cut.
void CKvoVrmlParser::Error(const char* text)
{
    if (std::strcmp(text, "parse error") == 0)
        ++m_errors;
    char message[512];
    std::snprintf(message, sizeof message, "VRML97 Load error: [%s] at line %d", text, GetLineNumber());
    // The error's own construction writes its text to the debugger output.
    throw CKvoError(message);
}

CKvoString* CKvoVrmlParser::Keep(CKvoString* s)
{
    m_kept.push_back(s);
    return s;
}

sKvoVrmlName& CKvoVrmlParser::MakeRecentName(sKvoVrmlName& slot, const char* name, std::size_t length,
                                             const std::uint64_t head[2], bool once)
{
    // A name read once does not take the place of one that comes back.
    // Nor is it kept until the load ends: it is the name after DEF or USE,
    // which the grammar hands to DefNode or UseNode before the next such
    // name is read, and DefNode takes references of its own. The slot holds
    // it until then (a world of many DEF'd nodes would otherwise keep a list
    // of every name).
    CKvoString* text = CKvoString::WithText(name, length);
    CKvoString* dropped = nullptr;
    if (once)
        dropped = m_onceName.text;
    else
        Keep(text);
    sKvoVrmlName& made = once ? m_onceName : slot;
    // Resetting the whole slot also drops the keyword and field answers of the name that was
    // there, which would be wrong for the new one.
    made = sKvoVrmlName();
    made.text = text;
    made.length = length;
    made.head[0] = head[0];
    made.head[1] = head[1];
    if (dropped)
        dropped->UnRef();
    return made;
}

void CKvoVrmlParser::BeginNode(CKvoString* typeName)
{
    // The class a name finds changes only with the scope or a declaration.
    const auto address = reinterpret_cast<std::uintptr_t>(typeName);
    // Low address bits are mostly alike because of allocation alignment, so they are shifted out
    // before the modulo. Address 0x12340 gives 0x1234 ^ 0x12 = 0x1226, which modulo 64 is slot 38.
    // Two names sharing a slot only replace each other, as the full key is compared below.
    RecentClass& slot = m_recentClasses[((address >> 4) ^ (address >> 12)) % kRecentClasses];
    CKvoProtoSymbol* scope = m_loader->GetCurrentScope();
    // A null name is looked up every time, as the empty text, and never answered from the slot.
    if (!typeName || slot.name != typeName || slot.scope != scope || slot.epoch != m_epoch) {
        slot.name = typeName;
        slot.scope = scope;
        slot.epoch = m_epoch;
        slot.cls = m_loader->LookupClassSymbol(typeName && typeName->GetBuf() ? typeName->GetBuf() : "");
    }
    m_loader->BeginMakeNode(typeName, slot.cls);
}

// Recent names only borrow their text from m_kept, so their slots are emptied without UnRef;
// m_onceName holds a reference of its own and gives it back. The class and field caches are keyed
// by address, and a later load could get the same address for another object, so they must not
// outlive this.
void CKvoVrmlParser::ReleaseKept()
{
    for (sKvoVrmlName& recent : m_recentNames)
        recent = sKvoVrmlName();
    if (m_onceName.text)
        m_onceName.text->UnRef();
    m_onceName = sKvoVrmlName();
    for (RecentClass& recent : m_recentClasses)
        recent = RecentClass();
    for (RecentField& recent : m_recentFields)
        recent = RecentField();
    for (CKvoString* s : m_kept)
        s->UnRef();
    m_kept.clear();
}

void CKvoVrmlParser::ReleaseHeld()
{
    if (m_held)
        m_held->UnRef();
    m_held = nullptr;
}

// Strings are dropped without UnRef, because the gathering vector does not own them. The numbers
// read ahead in m_ahead are not touched.
void CKvoVrmlParser::ClearValues()
{
    m_numbers.clear();
    m_integers.clear();
    m_strings.clear();
    m_booleans.clear();
}

CKvoString* CKvoVrmlParser::NameOf(CKvoAttributeSymbol* attribute)
{
    return Keep(new CKvoString(attribute ? attribute->GetText() : ""));
}

namespace {
// Packs each run of width numbers into one T by copying floats over it, which relies on the size
// checks in MakeValue. Numbers left over at the end are dropped: 7 numbers of width 3 give 2
// values, and the seventh is ignored.
template <class T>
CKvoArray<T>* Tuples(const std::vector<double>& numbers, std::size_t width)
{
    auto* array = new CKvoArray<T>(numbers.size() / width);
    for (std::size_t i = 0; i + width <= numbers.size(); i += width) {
        float f[4] = {};
        for (std::size_t k = 0; k < width; ++k)
            f[k] = static_cast<float>(numbers[i + k]);
        T value;
        std::memcpy(&value, f, sizeof value);
        array->push_back(value);
    }
    return array;
}
template <class T>
CKvoArray<T>* Each(const std::vector<double>& numbers)
{
    auto* array = new CKvoArray<T>(numbers.size());
    for (double n : numbers)
        array->push_back(static_cast<T>(n));
    return array;
}
// Reads one image at position at and moves at past it. The caller makes sure that three integers
// are left there. For 2 2 1 followed by four pixels, at goes from 0 to 3 and then to 7, where the
// next image starts.
sKvoImage ImageAt(const std::vector<int>& ints, std::size_t& at)
{
    int w = ints[at], h = ints[at + 1], c = ints[at + 2];
    at += 3;
    // A zero or negative side means no pixels. The product is taken in size_t, so that two large
    // int sides do not overflow int.
    std::size_t want = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
    // Capped at the integers that are left, so a list shorter than its stated size is not read
    // past its end.
    std::size_t count = std::min(want, ints.size() - at);
    auto* pixels = new CKvoPixelArray(count);
    for (std::size_t k = 0; k < count; ++k)
        pixels->push_back(ints[at + k]);
    at += count;
    sKvoImage image(w, h, c, pixels);
    // The array was made with a reference held here; it is given back once the image has been
    // built with the pixels.
    pixels->UnRef();
    return image;
}
} // namespace

// A single value is returned as a pointer to m_single or m_image, a multiple value as a pointer to
// m_held, which itself points to the array. Both stay valid only until the next value is made.
// Types without a case, the node types among them, give null. With nothing gathered, the numeric
// types give 0 and the multiple types an empty array.
void* CKvoVrmlParser::MakeValue(eValueType type)
{
    static_assert(sizeof(color3) == 3 * sizeof(float) && sizeof(point3) == 3 * sizeof(float));
    static_assert(sizeof(sKvoPoint2) == 2 * sizeof(float) && sizeof(sKvoRotation) == 4 * sizeof(float));
    void* result = &m_single;
    m_single = {};
    CKvoRefObject* built = nullptr;
    switch (type) {
    case eSFBool:
        m_single.b = !m_booleans.empty() && m_booleans.back();
        break;
    case eSFColor: case eSFVec3f: case eSFVec2f: case eSFRotation: {
        std::size_t width = type == eSFVec2f ? 2 : type == eSFRotation ? 4 : 3;
        for (std::size_t k = 0; k < width && k < m_numbers.size(); ++k)
            m_single.f[k] = static_cast<float>(m_numbers[k]);
        break;
    }
    case eSFFloat:
        m_single.f[0] = m_numbers.empty() ? 0.0f : static_cast<float>(m_numbers[0]);
        break;
    case eSFDouble: case eSFTime:
        m_single.d = m_numbers.empty() ? 0.0 : m_numbers[0];
        break;
    case eSFInt32:
        m_single.i = m_integers.empty() ? 0 : m_integers[0];
        break;
    case eSFString:
        m_single.s = m_strings.empty() ? nullptr : m_strings[0];
        break;
    case eSFImage: {
        std::size_t at = 0;
        m_image = m_integers.size() >= 3 ? ImageAt(m_integers, at) : sKvoImage();
        result = &m_image;
        break;
    }
    case eMFBool: {
        auto* array = new CKvoArray<bool>(m_booleans.size());
        for (bool b : m_booleans)
            array->push_back(b);
        built = array;
        break;
    }
    case eMFImage: {
        auto* array = new CKvoArray<sKvoImage>();
        // Needs a full group of three integers to start an image, so one or two stray integers at
        // the end are ignored.
        for (std::size_t at = 0; at + 3 <= m_integers.size();)
            array->push_back(ImageAt(m_integers, at));
        built = array;
        break;
    }
    case eMFColor: built = Tuples<color3>(m_numbers, 3); break;
    case eMFVec3f: built = Tuples<point3>(m_numbers, 3); break;
    case eMFVec2f: built = Tuples<sKvoPoint2>(m_numbers, 2); break;
    case eMFRotation: built = Tuples<sKvoRotation>(m_numbers, 4); break;
    case eMFFloat: built = Each<float>(m_numbers); break;
    case eMFDouble: case eMFTime: built = Each<double>(m_numbers); break;
    case eMFInt32: {
        auto* array = new CKvoArray<int>(m_integers.size());
        for (int v : m_integers)
            array->push_back(v);
        built = array;
        break;
    }
    case eMFString: {
        auto* array = new CKvoArray<CKvoString*>(m_strings.size());
        for (CKvoString* s : m_strings)
            array->push_back(s);
        built = array;
        break;
    }
    default:
        result = nullptr;
        break;
    }
    if (built) {
        // The array of the previous value lives until here, so a pointer returned earlier must not
        // be used after another multiple value is made.
        ReleaseHeld();
        m_held = built;
        result = &m_held;
    }
    ClearValues();
    return result;
}

void CKvoVrmlParser::SetAheadValue(CKvoAttributeSymbol* attribute, eValueType type, int count)
{
    // Nothing gathered before them (the common case): the value is made
    // from the numbers read ahead as MakeValue would make it from them.
    if (!m_numbers.empty()) {
        // Numbers gathered earlier come first, as they would token by token: with 5 gathered and 1
        // 2 3 read ahead, an SFVec3f becomes 5 1 2.
        PushAhead(count);
        SetFieldValue(attribute, type);
        return;
    }
    m_single = {};
    // These two types are read as a double; the others read ahead are floats, so the union member
    // must match the type.
    if (type == eSFDouble || type == eSFTime) {
        m_single.d = m_ahead[0];
    } else {
        for (int k = 0; k < count; ++k)
            m_single.f[k] = static_cast<float>(m_ahead[k]);
    }
    ClearValues();
    SetMadeValue(attribute, &m_single);
}

void CKvoVrmlParser::SetFieldValue(CKvoAttributeSymbol* attribute, eValueType type)
{
    SetMadeValue(attribute, type == eSFNode || type == eMFNode ? nullptr : MakeValue(type));
}

void CKvoVrmlParser::SetMadeValue(CKvoAttributeSymbol* attribute, void* value)
{
    // SetValue's test that the member is the node being built's own, kept
    // for the class and the attribute: the same few fields come back all
    // the time.
    CKvoClassSymbol* cls = m_loader->GetNodeClass();
    const auto address = reinterpret_cast<std::uintptr_t>(attribute);
    RecentField& slot = m_recentFields[((address >> 4) ^ (address >> 12)) % kRecentFields];
    if (slot.attribute != attribute || slot.cls != cls || slot.epoch != m_epoch) {
        slot.attribute = attribute;
        slot.cls = cls;
        slot.epoch = m_epoch;
        // True only when the class, asked for this member, answers with this very symbol. A null
        // attribute or class gives false, and the value is then not set.
        slot.own = attribute && cls && cls->FindAttributeByMember(attribute->GetMember()) == attribute;
    }
    if (slot.own)
        m_loader->SetOwnValue(attribute, value);
    // Needed for node fields, which come here without MakeValue having cleared anything.
    ClearValues();
}

void CKvoVrmlParser::Declare(eValueType type, CKvoString* name)
{
    // Made before AddField, which must read it during the call, as the storage is shared with the
    // next value.
    void* value = type == eSFNode || type == eMFNode ? nullptr : MakeValue(type);
    Declaring()->AddField(type, name, value);
    ClearValues();
}

void CKvoVrmlParser::DeclareIS(eValueType type, CKvoString* name, CKvoString* target)
{
    // Clearing before MakeValue, not after, gives the field an empty default: 0 for SFInt32, an
    // empty array for MFInt32.
    ClearValues();
    void* value = type == eSFNode || type == eMFNode ? nullptr : MakeValue(type);
    Declaring()->AddField(type, name, value, target);
}

void CKvoVrmlParser::EndExternProto()
{
    // The result is not needed: this type always builds an array, even from no strings, so m_held
    // is sure to be the url list. The parser keeps its reference, and the loader is only lent a
    // pointer to it.
    MakeValue(eMFString);
    auto* urls = static_cast<CKvoArray<CKvoString*>*>(m_held);
    Declaring()->EndProtoDeclaration(&urls);
}

// Only warns and returns, unlike Error, so the load goes on.
void CKvoVrmlParser::UnknownField(CKvoString* name)
{
    char text[512];
    std::snprintf(text, sizeof text, "Warning: unknown field '%s' at line %d; skipping",
                  name && name->GetBuf() ? name->GetBuf() : "", GetLineNumber());
    WriteToConsole(text);
}
