/*
 * Reads the building blocks of VRML text (keywords, integers, booleans, lists, USE and IS
 * references), skips fields the reader does not know, and keeps the DEF names of each scope. The
 * functions work on one shared cursor into a writable, zero-terminated buffer, and after a token
 * they normally leave it on the next one, so a caller can test that byte at once. Text that ends
 * too early mostly raises the import error from the cursor primitives. DEF names are registered
 * and looked up in the current scope only, which EnterScope and LeaveScope switch.
 */
#include "studio/import/vrml_parse.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/mfc/cnumbers.h"
#include "studio/scene/hanim.h"
#include "studio/scene/node_base.h"

// These hooks may stay null; UpdateParseProgress tests its own before calling it.
ProgressTextFunc g_pfnSetProgressWindowText = nullptr;
PleaseWaitOpenFunc g_pfnOpenPleaseWaitWindow = nullptr;
PleaseWaitCloseFunc g_pfnClosePleaseWaitWindow = nullptr;

namespace {

bool IsParseBracket(char c) { return c == '{' || c == '[' || c == '}' || c == ']'; }

// atoi semantics without overflow: the longest decimal prefix, saturated.
int ToInt(const char* text) {
  double value = ReadNumberToken(text, text + std::strlen(text));
  // Tested ahead of the limits, so an infinite value gives 0 and not INT_MAX.
  if (!std::isfinite(value)) return 0;
  // Converting a double outside the int range is undefined in C++, hence the clamps: 1e12 gives
  // INT_MAX, while -3.7 is simply cut to -3.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// The elements are moved with memcpy, so T must be trivially copyable, and room must start above
// zero for the doubling to grow it.
template <typename T>
void Append(T*& array, int& count, int& room, T value) {
  if (count == room) {
    T* grown = new T[room * 2];
    std::memcpy(grown, array, sizeof(T) * count);
    delete[] array;
    array = grown;
    room *= 2;
  }
  array[count++] = value;
}

// Closes a list: steps over ']', skips separators; an empty list is null.
template <typename T>
T* FinishList(T* array, int& count, char*& cursor) {
  if (*cursor == ']') {
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
  }
  // Null and a count of 0 go together. Any other array now belongs to the caller, who frees it
  // with delete[].
  if (count == 0) {
    delete[] array;
    return nullptr;
  }
  return array;
}

}  // namespace

CVrmlParse::CVrmlParse() {
  // The outermost scope exists from the start, so m_pScope is never null.
  m_Scopes.push_back(std::make_unique<CVrmlParseScope>());
  m_pScope = m_Scopes.back().get();
}

CVrmlParse::~CVrmlParse() {
  while (!m_SetAside.IsEmpty()) delete m_SetAside.RemoveHead();
  delete[] m_pSkinPoints;
  // Joints of a rebuilt skin that no humanoid took: the parentless ones own
  // the rest through their children.
  std::vector<CHAnimJoint*> orphans;
  for (CHAnimJoint* joint : m_SkinJoints)
    if (joint && !joint->GetParent()) orphans.push_back(joint);
  // Deleted in a second pass, because deleting a parent also destroys its children, and the first
  // loop would then ask a freed joint for its parent.
  for (CHAnimJoint* joint : orphans) delete joint;
}

// The new scope starts empty, and a lookup does not fall back to the outer ones. Scopes are held
// by pointer, so growth of the vector does not move them.
void CVrmlParse::EnterScope() {
  m_Scopes.push_back(std::make_unique<CVrmlParseScope>());
  m_pScope = m_Scopes.back().get();
}

void CVrmlParse::LeaveScope() {
  // The outermost scope stays even when there are more leaves than enters.
  if (m_Scopes.size() > 1) m_Scopes.pop_back();
  m_pScope = m_Scopes.back().get();
}

bool MatchKeywordWhole(const char* keyword, CVrmlParse* reader) {
  // The same test as KeywordAt, with the keyword's length taken once.
  char*& cursor = reader->m_pCursor;
  const size_t n = std::strlen(keyword);
  if (std::strncmp(cursor, keyword, n) != 0) return false;
  // A one-character keyword is punctuation that a token may follow directly, as in "{children", so
  // only longer ones must end at a separator or an opening bracket.
  if (n >= 2) {
    const char next = cursor[n];
    if (!IsSeparator(next) && next != '{' && next != '[') return false;
  }
  cursor += n;
  SkipSeparatorsChecked(cursor, false);
  const bool isKeywordIS = n == 2 && keyword[0] == 'I' && keyword[1] == 'S';
  // IS leaves the recorded name alone, because ReadIsConnection falls back on it as the name of
  // the field being connected.
  if (n > 2 || (n == 2 && !isKeywordIS)) reader->m_strFieldName.SetKeyword(keyword);
  return true;
}

int MatchFieldKeyword(const char* keyword, const char* opening, CVrmlParse* reader, int* flag) {
  UpdateParseProgress(reader);
  if (flag) *flag = 0;
  char*& cursor = reader->m_pCursor;
  if (!keyword[0] || cursor[0] != keyword[0]) return 0;
  size_t n = std::strlen(keyword);
  if (n < 2 || std::strncmp(cursor, keyword, n) != 0) return 0;
  // The opening may touch the keyword: "point[" matches as well as "point [", but "pointer" does
  // not match "point".
  if (!IsSeparator(cursor[n]) && cursor[n] != opening[0]) return 0;
  char* start = cursor;
  cursor += n;
  SkipSeparatorsChecked(cursor, false);
  bool opened = KeywordAt(cursor, opening);
  if (opened) {
    cursor += std::strlen(opening);
    SkipSeparatorsChecked(cursor, false);
  }
  // With a flag the keyword alone is a match and the flag tells whether the opening followed.
  // Without one, "point IS p" is no match for "point" and "[", and the cursor goes back to the
  // keyword for another test.
  if (flag) {
    *flag = opened ? 1 : 0;
    return 1;
  }
  if (opened) return 1;
  cursor = start;
  return 0;
}

void ReadInts(int count, int* destination, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  for (int i = 0; i < count; ++i) {
    if (destination && *cursor) {
      char* start = cursor;
      SkipToken(cursor);
      // The byte after the token is set to zero for the conversion and put back before the cursor
      // moves on, since it may be a bracket that still counts, as in "5]".
      if (*cursor) {
        char saved = *cursor;
        *cursor = '\0';
        destination[i] = ToInt(start);
        *cursor = saved;
        SkipSeparatorsChecked(cursor, false);
      } else {
        destination[i] = 0;
      }
    } else {
      NextToken(cursor, false);
    }
  }
}

// Only the first byte decides: TRUE, true and 1 give 1, and every other token gives 0.
int ReadBool(CVrmlParse* reader) {
  char c = *reader->m_pCursor;
  int value = (c == 'T' || c == 't' || c == '1') ? 1 : 0;
  NextToken(reader->m_pCursor, false);
  return value;
}

double* ReadMFDoubleList(int& count, char*& cursor) {
  int room = 8;
  count = 0;
  auto* values = new double[room];
  while (*cursor && *cursor != ']') {
    char* before = cursor;
    double value = 0;
    ReadDoubles(1, &value, cursor);
    if (cursor == before) break;  // a value ran to the end of the text
    Append(values, count, room, value);
  }
  // The text ended inside the list, so the values read so far are dropped.
  if (*cursor == '\0') {
    delete[] values;
    count = 0;
    return nullptr;
  }
  return FinishList(values, count, cursor);
}

// Expects the opening bracket to be consumed already. A list stopped by another bracket keeps its
// values: "4 }" gives one value and leaves the cursor on the brace.
int* ReadMFIntList(int& count, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  int room = 8;
  count = 0;
  auto* values = new int[room];
  while (*cursor && *cursor != ']') {
    char* before = cursor;
    int value = 0;
    ReadInts(1, &value, reader);
    // ReadInts does not move on a bracket; without this test the loop would append zeros until
    // memory ran out.
    if (cursor == before) break;
    Append(values, count, room, value);
    UpdateParseProgress(reader);
  }
  if (*cursor == '\0') {
    delete[] values;
    count = 0;
    return nullptr;
  }
  return FinishList(values, count, cursor);
}

int* ReadMFBoolList(int& count, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  int room = 8;
  count = 0;
  auto* values = new int[room];
  try {
    while (*cursor && *cursor != ']') {
      char* before = cursor;
      CString token = ReadName(cursor);
      if (cursor == before) break;  // a bracket that does not close the list
      Append(values, count, room, (!token.IsEmpty() && (token[0] == 'T' || token[0] == 't')) ? 1 : 0);
    }
  } catch (...) {
    // ReadName raises when nothing follows the token, so the array is freed before the exception
    // travels on.
    delete[] values;
    throw;
  }
  // Stricter than the integer list: anything but the closing bracket voids the whole list, so
  // "TRUE }" gives null and a count of 0.
  if (*cursor != ']') {
    delete[] values;
    count = 0;
    return nullptr;
  }
  return FinishList(values, count, cursor);
}

bool ReadIsConnection(CVrmlParse* reader, CNode__* node, const char* nodeField) {
  // IS has a meaning only inside a PROTO body; elsewhere the cursor stays for other tests.
  if (!reader->m_pProtoBody) return false;
  if (!KeywordAt(reader->m_pCursor, "IS")) return false;
  reader->m_pCursor += 2;
  SkipSeparatorsChecked(reader->m_pCursor, false);
  CString protoField = ReadName(reader->m_pCursor);
  // Without a node the connection is consumed but not recorded.
  if (node) node->AddIsConnection(nodeField ? nodeField : reader->m_strFieldName.GetString(), protoField);
  return true;
}

bool ReadUseReference(CVrmlParse* reader, CNode__* holder) {
  if (!KeywordAt(reader->m_pCursor, "USE")) return false;
  reader->m_pCursor += 3;
  SkipSeparatorsChecked(reader->m_pCursor, false);
  reader->m_strFieldName = "USE";
  // Without a holder the name stays under the cursor for the caller to read. With one, an unknown
  // name is passed over, and the result is true all the same.
  if (holder) {
    CString name = ReadName(reader->m_pCursor);
    if (!name.IsEmpty()) {
      if (CNode__* target = LookupDefName(name, reader)) holder->SetUseTarget(target);
    }
  }
  return true;
}

namespace {

bool IsNumberStartByte(char c) { return c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'); }

// Steps over one bracket or brace group at the cursor, with the groups
// nested in it; brackets inside strings are text. False when the text ends
// before the group closes.
bool SkipBracketGroup(char*& cursor) {
  int depth = 0;
  bool inString = false;
  // Entered on the opening bracket, which raises the depth to 1. Both kinds share one count: "{ a
  // [ 1 ] }" runs through 1, 2, 1, 0.
  do {
    const char c = *cursor;
    if (inString) {
      // Steps over the backslash, so that an escaped quote does not end the string.
      if (c == '\\' && (cursor[1] == '"' || cursor[1] == '\\')) ++cursor;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    ++cursor;
  } while (*cursor && depth > 0);
  return depth == 0;
}

}  // namespace

// One value: NULL, a quoted string, TRUE or FALSE, a run of numbers, a
// bracketed list, USE or IS and a name, or a node (DEF, its name and its
// body); a bare word alone. The closing bracket or brace of what encloses the value
// is never taken: at one the result is 0 and the cursor stays.
int SkipFieldValue(char*& cursor) {
  if (*cursor == '}' || *cursor == ']' || *cursor == '\0') return 0;
  if (*cursor == '"') {
    ReadQuotedString(cursor);
    SkipSeparatorsChecked(cursor, false);
    return 1;
  }
  if (IsNumberStartByte(*cursor)) {
    while (*cursor && IsNumberStartByte(*cursor)) NextToken(cursor, false);
    return 1;
  }
  if (*cursor == '[' || *cursor == '{') {
    const bool closed = SkipBracketGroup(cursor);
    SkipSeparatorsChecked(cursor, false);
    return closed ? 1 : 0;
  }
  // USE and a node's name, or (in a PROTO body) IS and an interface name.
  if (KeywordAt(cursor, "USE") || KeywordAt(cursor, "IS")) {
    NextToken(cursor, false);
    // When the name is missing, this keeps the bracket of the enclosing value from being taken as
    // one.
    if (*cursor != '}' && *cursor != ']') NextToken(cursor, false);
    return 1;
  }
  if (KeywordAt(cursor, "DEF")) {
    // Passes DEF and its name; the node's type and body then go the same way as those of an
    // unnamed node.
    NextToken(cursor, false);
    if (*cursor != '}' && *cursor != ']') NextToken(cursor, false);
  }
  // NULL, TRUE, FALSE, an enumeration word or a node's name.
  NextToken(cursor, false);
  if (*cursor != '{') return 1;
  const bool closed = SkipBracketGroup(cursor);
  SkipSeparatorsChecked(cursor, false);
  return closed ? 1 : 0;
}

void SkipUnknownField(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  // Plain numbers and NULL are skipped without a log line.
  if (std::strncmp(cursor, "NULL", 4) == 0 || *cursor == '.' || *cursor == '-' ||
      (*cursor >= '0' && *cursor <= '9')) {
    SkipFieldValue(cursor);
    return;
  }
  int visible = 0;
  for (const char* p = cursor; *p && *p != '{' && *p != '['; ++p)
    if (static_cast<signed char>(*p) > 32) ++visible;
  const char* start = cursor;
  // Keeps the backward search, which reads the byte before p, inside the text.
  const char* floor = reader->m_pText + 2;
  // The cursor already stands on the bracket, so the log would name nothing. For "foo [ 1 2 ]" the
  // search goes back over the blank and the word, and the line becomes "Skipping: foo ".
  if (visible == 0 && cursor > floor) {
    const char* p = cursor;
    while (p > floor && IsSeparator(p[-1])) --p;
    while (p > floor && !IsSeparator(p[-1]) && !IsParseBracket(p[-1])) --p;
    start = p;
  }
  CString line("Skipping: ");
  size_t available = std::strlen(start);
  line += CString(start, static_cast<int>(available < 50 ? available : 50));
  line = line.Left(55);
  int cut = line.FindOneOf("{[");
  if (cut >= 0) line = line.Left(cut);
  line += "\n";
  reader->m_strLog += line;
  ++reader->m_nLogCount;
  SkipFieldValue(cursor);
}

void UpdateParseProgress(CVrmlParse* reader) {
  if (!reader->m_pProgressWindow || reader->m_nTextLength <= 0) return;
  int percent = static_cast<int>((reader->m_pCursor - reader->m_pText) * 100.0 / reader->m_nTextLength);
  // Called for each keyword and list integer, so the window is updated only when the whole
  // percentage changes; 512 of 2048 bytes give 25.
  if (!reader->m_pProgressWindow || percent < 0 || percent > 99 || percent == reader->m_nLastPercent) return;
  reader->m_nLastPercent = percent;
  CString text;
  text.Format("Parsing Data: %d%c Complete", percent, '%');
  if (g_pfnSetProgressWindowText) g_pfnSetProgressWindowText(reader->m_pProgressWindow, text);
}

// Finds the slot of a name, or the empty slot where it belongs. Slots hold an entry index plus 1,
// with 0 for empty. The mask needs a table size that is a power of two: hash 70 in 64 slots starts
// at 6. The search ends because CatchUp keeps at least half of the slots empty.
std::size_t CVrmlParseScope::Probe(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = m_Slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = m_Slots[i];
    if (!slot) return i;
    const Entry& entry = m_Entries[slot - 1];
    if (entry.hash == hash && entry.length == name.size() && std::memcmp(entry.key, name.data(), name.size()) == 0)
      return i;
  }
}

void CVrmlParseScope::Grow() {
  std::vector<std::uint32_t> old = std::move(m_Slots);
  m_Slots.assign(old.empty() ? 64 : old.size() * 2, 0);
  const std::size_t mask = m_Slots.size() - 1;
  for (std::uint32_t slot : old) {
    if (!slot) continue;
    // The stored hash is used again, and names are not compared because the old table held each
    // name once.
    std::size_t i = m_Entries[slot - 1].hash & mask;
    while (m_Slots[i]) i = (i + 1) & mask;
    m_Slots[i] = slot;
  }
}

// Set only appends; entries are indexed here, at the first lookup after them.
void CVrmlParseScope::CatchUp() {
  for (; m_nIndexed < m_Entries.size(); ++m_nIndexed) {
    // Counts distinct names: 32 fit into 64 slots, and the next check, 33 * 2 = 66, doubles the
    // table.
    if ((m_nNames + 1) * 2 > m_Slots.size()) Grow();
    const Entry& entry = m_Entries[m_nIndexed];
    std::uint32_t& slot = m_Slots[Probe(std::string_view(entry.key, entry.length), entry.hash)];
    if (!slot) ++m_nNames;
    // A later entry of the same name takes over the slot, so the latest definition wins.
    slot = static_cast<std::uint32_t>(m_nIndexed + 1);
  }
}

void CVrmlParseScope::Set(std::string_view name, CNode__* node) {
  // The key's characters are copied into the pool once, for the scope's life.
  auto* copy = static_cast<char*>(m_NamePool.allocate(name.size() + 1, 1));
  std::memcpy(copy, name.data(), name.size());
  copy[name.size()] = '\0';
  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(name));
  m_Entries.push_back({copy, static_cast<std::uint32_t>(name.size()), hash, node});
}

CNode__* CVrmlParseScope::Find(std::string_view name) {
  CatchUp();
  // Nothing has been registered yet, and Probe needs a table that is not empty.
  if (m_Slots.empty()) return nullptr;
  const std::uint32_t slot = m_Slots[Probe(name, static_cast<std::uint32_t>(std::hash<std::string_view>()(name)))];
  return slot ? m_Entries[slot - 1].node : nullptr;
}

void RegisterDefName(const CString& name, CNode__* node, CVrmlParse* reader) {
  if (name.IsEmpty()) return;
  reader->m_pScope->Set(name.GetString(), node);
}

CNode__* LookupDefName(const CString& name, CVrmlParse* reader) {
  CNode__* node = reader->m_pScope->Find(name.GetString());
  // Finding a material also leaves a mark on the reader, so a lookup is not free of side effects.
  if (node && (node->m_nNodeKind == kNodeMaterial || node->AsGenericNodeOfType("Material")))
    reader->m_bMaterialNamed = true;
  return node;
}

int LineNumberOf(const std::vector<int>& lineStarts, int position) {
  for (size_t i = 0; i < lineStarts.size(); ++i)
    if (lineStarts[i] > position) return static_cast<int>(i);
  return static_cast<int>(lineStarts.size());
}
