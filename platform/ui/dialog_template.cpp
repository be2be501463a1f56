// Reading the dialog-template resource files.
#include "platform/ui/dialog_template.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/mfc/strtable.h"

namespace {

// Everything the parser has registered, by resource id. The parser locks the mutex only for the
// moment of each insert, and the Afx lookups only for their search. The mutex is not recursive, so
// code that holds it must not call one of those lookups.
struct Registry {
  std::mutex mutex;
  std::map<UINT, std::shared_ptr<ZorvDialogTemplate>> dialogs;
  std::map<UINT, std::string> bitmaps;
  std::map<UINT, std::shared_ptr<ZorvMenuTemplate>> menus;
  std::map<UINT, std::shared_ptr<std::vector<ZorvAccelTemplate>>> accelerators;
  std::map<UINT, ZorvCursorTemplate> cursors;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Kinds that open a nested level and need their own "end". The parser asks this set even while it
// skips a faulty dialog, to keep counting levels.
const std::set<std::string>& ContainerKinds() {
  static const std::set<std::string> kinds = {"column", "row", "form", "group", "frame", "buttons"};
  return kinds;
}

const std::set<std::string>& ControlKinds() {
  static const std::set<std::string> kinds = {"static", "picture", "edit",     "button", "check",
                                              "radio",  "combo",   "list",     "progress", "slider",
                                              "scrollbar", "stretch", "space", "tree", "listctrl"};
  return kinds;
}

// quoted is true only when the token began with a quote. So label="Name" is an unquoted token with
// the text label=Name, while "Name" alone is quoted, which is how captions are told from options.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into tokens; false (with a message) on an unclosed text.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token token;
    // A token is a word, a quoted text, or word="quoted text".
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        token.quoted = token.text.empty();
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\' && i < line.size()) {
            char e = line[i++];
            switch (e) {
              case 'n': token.text += '\n'; break;
              case 't': token.text += '\t'; break;
              case 'r': token.text += '\r'; break;
              default: token.text += e; break;
            }
            continue;
          }
          token.text += d;
        }
        if (!closed) {
          error = "unclosed text";
          return false;
        }
        // The closing quote does not end the token: the loop around it goes on until a blank, so
        // a"b c"d becomes the single token ab cd.
        continue;
      }
      token.text += line[i++];
    }
    out.push_back(token);
  }
  return true;
}

// Base 0 lets strtol take decimal, 0x hexadecimal and leading-0 octal numbers, so "0x10" gives 16.
// Trailing characters make it fail, and id is written only on success, which callers rely on to
// keep their default.
bool ParseId(const std::string& s, int& id) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  id = static_cast<int>(v);
  return true;
}

// The first "=" splits the token, so label="a=b" stores a=b under label. A bare word or a quoted
// token is stored with an empty value, and a repeated option keeps its last value.
void AddOption(std::map<std::string, std::string>& options, const Token& token) {
  size_t eq = token.text.find('=');
  if (eq == std::string::npos || token.quoted)
    options[token.text] = "";
  else
    options[token.text.substr(0, eq)] = token.text.substr(eq + 1);
}

}  // namespace

std::string ZorvDialogItem::Get(const char* option, const char* fallback) const {
  auto it = options.find(option);
  return it == options.end() ? std::string(fallback) : it->second;
}

// An option written as a bare word gives the fallback. atoi reads the leading number, so "12,4"
// gives 12, and a value without one gives 0.
int ZorvDialogItem::GetInt(const char* option, int fallback) const {
  auto it = options.find(option);
  if (it == options.end() || it->second.empty()) return fallback;
  return std::atoi(it->second.c_str());
}

bool ZorvDialogItem::IsContainer() const { return ContainerKinds().count(kind) != 0; }

// Works line by line with two states: while no dialog is open a line must start a top-level
// resource, and while one is open it adds an item or closes a level. Menus and accelerator tables
// read their own lines up to their "end" in an inner loop.
int AfxParseDialogTemplates(const std::string& text, const std::string& fileName, const std::string& folder,
                            std::string* pErrors) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int taken = 0;
  std::shared_ptr<ZorvDialogTemplate> current;
  // The last entry receives the next item. The first is the dialog's body, so an empty stack means
  // that the dialog itself was closed. The pointers reach into children vectors and stay valid
  // because a vector grows only while its owner is the last entry.
  std::vector<ZorvDialogItem*> stack;  // open containers of the current dialog
  bool skipping = false;               // the current dialog had an error
  auto report = [&](const std::string& message) {
    std::string full = fileName + ":" + std::to_string(lineNo) + ": " + message + "\n";
    if (pErrors)
      *pErrors += full;
    else
      std::fputs(full.c_str(), stderr);
  };
  std::vector<Token> tokens;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string error;
    if (!Tokenize(line, tokens, error)) {
      report(error);
      if (current) skipping = true;
      continue;
    }
    if (tokens.empty() || (!tokens[0].quoted && tokens[0].text[0] == '#')) continue;
    const std::string& word = tokens[0].text;
    if (current && word == "dialog" && !tokens[0].quoted) {
      // The dialog before this one was never closed.
      report("the dialog has no \"end\"");
      current.reset();
      stack.clear();
    }
    if (!current) {
      if (word == "bitmap") {
        int id = 0;
        if (tokens.size() < 3 || !ParseId(tokens[1].text, id) || !tokens[2].quoted) {
          report("expected: bitmap <id> \"<file>\"");
          continue;
        }
        std::string path = tokens[2].text;
        if (!path.empty() && path[0] != '/' && !folder.empty()) path = folder + "/" + path;
        std::lock_guard lock(TheRegistry().mutex);
        TheRegistry().bitmaps[static_cast<UINT>(id)] = path;
        continue;
      }
      if (word == "cursor") {
        int id = 0;
        if (tokens.size() < 3 || !ParseId(tokens[1].text, id)) {
          report("expected: cursor <id> \"<file>\" hotspot=<x>,<y> or cursor <id> standard=<shape>");
          continue;
        }
        ZorvCursorTemplate cursor;
        for (size_t k = 2; k < tokens.size(); ++k) {
          const std::string& t = tokens[k].text;
          if (tokens[k].quoted) {
            cursor.file = (!t.empty() && t[0] != '/' && !folder.empty()) ? folder + "/" + t : t;
          } else if (t.rfind("hotspot=", 0) == 0) {
            std::sscanf(t.c_str() + 8, "%d,%d", &cursor.hotX, &cursor.hotY);
          } else if (t.rfind("standard=", 0) == 0) {
            cursor.standard = t.substr(9);
          }
        }
        std::lock_guard lock(TheRegistry().mutex);
        TheRegistry().cursors[static_cast<UINT>(id)] = cursor;
        continue;
      }
      if (word == "menu" || word == "accelerators") {
        int id = 0;
        const bool menu = word == "menu";
        const bool good = tokens.size() >= 2 && ParseId(tokens[1].text, id) && id > 0;
        if (!good) report("a " + word + " needs a positive id");
        auto top = std::make_shared<ZorvMenuTemplate>();
        auto keys = std::make_shared<std::vector<ZorvAccelTemplate>>();
        // The popups being filled, innermost last. The first entry is the menu itself, whose "end"
        // empties the list and stops the loop. An accelerator table uses only that first entry.
        std::vector<ZorvMenuTemplate*> open = {top.get()};
        // Even after a bad id the lines up to the closing "end" are read, so that they are not
        // taken for top-level resources; bad only keeps the result from being registered.
        bool bad = !good;
        while (!open.empty() && std::getline(in, line)) {
          ++lineNo;
          std::string tokenError;
          if (!Tokenize(line, tokens, tokenError)) {
            report(tokenError);
            bad = true;
            continue;
          }
          if (tokens.empty() || (!tokens[0].quoted && tokens[0].text[0] == '#')) continue;
          const std::string& w = tokens[0].text;
          if (w == "end") {
            open.pop_back();
            continue;
          }
          if (!menu) {
            int cmd = 0;
            ZorvAccelTemplate key{};
            if (w != "key" || tokens.size() < 3 || !ParseId(tokens[1].text, cmd) || !tokens[2].quoted ||
                !AfxParseAcceleratorKey(tokens[2].text, key.fVirt, key.key)) {
              report("expected: key <command id> \"<keys>\"");
              bad = true;
              continue;
            }
            key.cmd = static_cast<unsigned short>(cmd);
            keys->push_back(key);
            continue;
          }
          ZorvMenuTemplate entry;
          size_t k = 1;
          if (w == "popup") {
            entry.flags = 0x0010;  // MF_POPUP
          } else if (w == "separator") {
            entry.flags = 0x0800;  // MF_SEPARATOR
          } else if (w == "item") {
            int cmd = 0;
            if (tokens.size() < 2 || !ParseId(tokens[1].text, cmd)) {
              report("an item needs a command id");
              bad = true;
              continue;
            }
            entry.id = static_cast<UINT>(cmd);
            k = 2;
          } else {
            report("expected popup, item, separator or end, found \"" + w + "\"");
            bad = true;
            continue;
          }
          if (k < tokens.size() && tokens[k].quoted) entry.text = CString(tokens[k++].text);
          for (; k < tokens.size(); ++k) {
            if (tokens[k].text == "grayed") entry.flags |= 0x0001;   // MF_GRAYED
            if (tokens[k].text == "checked") entry.flags |= 0x0008;  // MF_CHECKED
            if (tokens[k].text == "break") entry.flags |= 0x0040;    // MF_MENUBREAK
          }
          open.back()->children.push_back(entry);
          // The entry was copied into its parent, so the address must be that of the copy. It
          // stays valid because the parent gets no further entry until this popup is closed.
          if (w == "popup") open.push_back(&open.back()->children.back());
        }
        if (!open.empty()) {
          report("the " + word + " has no \"end\"");
          bad = true;
        }
        // One error anywhere drops the whole menu or table, and a definition registered earlier
        // under the same id stays in force.
        if (!bad) {
          std::lock_guard lock(TheRegistry().mutex);
          if (menu)
            TheRegistry().menus[static_cast<UINT>(id)] = top;
          else
            TheRegistry().accelerators[static_cast<UINT>(id)] = keys;
        }
        continue;
      }
      if (word != "dialog") {
        report("expected a dialog, bitmap, cursor, menu or accelerators, found \"" + word + "\"");
        continue;
      }
      int id = 0;
      if (tokens.size() < 2 || !ParseId(tokens[1].text, id) || id <= 0) {
        report("a dialog needs a positive id");
        // A template that is never registered takes the place of the dialog, so that its items and
        // "end" lines are consumed instead of each being reported as a wrong top-level line.
        current = std::make_shared<ZorvDialogTemplate>();
        skipping = true;
        stack = {&current->body};
        continue;
      }
      current = std::make_shared<ZorvDialogTemplate>();
      current->id = static_cast<UINT>(id);
      current->file = fileName;
      current->body.kind = "column";
      current->body.line = lineNo;
      size_t k = 2;
      if (k < tokens.size() && tokens[k].quoted) current->caption = CString(tokens[k++].text);
      for (; k < tokens.size(); ++k) AddOption(current->options, tokens[k]);
      stack = {&current->body};
      skipping = false;
      continue;
    }
    if (word == "end") {
      // This runs for skipped dialogs too, which is why skipped containers must be on the stack:
      // otherwise the "end" of an inner row would close the dialog.
      stack.pop_back();
      if (stack.empty()) {
        if (!skipping) {
          std::lock_guard lock(TheRegistry().mutex);
          // A dialog becomes visible to the lookups only here, when it is complete. Only dialogs
          // count in taken; bitmaps, cursors, menus and accelerator tables do not.
          TheRegistry().dialogs[current->id] = current;
          ++taken;
        }
        current.reset();
      }
      continue;
    }
    if (skipping) {
      // The repeated pointer only counts the level; nothing is added through it while skipping.
      if (ContainerKinds().count(word)) stack.push_back(stack.back());
      continue;
    }
    ZorvDialogItem item;
    item.kind = word;
    item.line = lineNo;
    if (!ContainerKinds().count(word) && !ControlKinds().count(word)) {
      report("unknown kind \"" + word + "\"");
      skipping = true;
      continue;
    }
    size_t k = 1;
    const bool needsId = ControlKinds().count(word) && word != "stretch" && word != "space";
    if (word == "space") {
      int gap = 0;
      if (k < tokens.size() && ParseId(tokens[k].text, gap)) ++k;
      item.options["size"] = std::to_string(gap);
    } else if (needsId || word == "frame") {
      if (k >= tokens.size() || !ParseId(tokens[k].text, item.id)) {
        report("\"" + word + "\" needs a control id");
        skipping = true;
        continue;
      }
      ++k;
    }
    if (k < tokens.size() && tokens[k].quoted) item.text = CString(tokens[k++].text);
    // The id of a group is optional: when the token is no number, ParseId leaves the id at -1 and
    // the token is read as an option below.
    if (word == "group" && k < tokens.size() && ParseId(tokens[k].text, item.id)) ++k;
    for (; k < tokens.size(); ++k) AddOption(item.options, tokens[k]);
    stack.back()->children.push_back(item);
    if (item.IsContainer()) stack.push_back(&stack.back()->children.back());
  }
  if (current) {
    report("the dialog has no \"end\"");
  }
  return taken;
}

// TRUE means only that the file was read; errors in its text go to pErrors and do not change the
// result. The file's folder is passed on so that bitmap and cursor paths can be relative to it.
BOOL AfxLoadDialogTemplates(LPCTSTR lpszPath, std::string* pErrors) {
  std::ifstream file(lpszPath ? lpszPath : "", std::ios::binary);
  if (!file) return FALSE;
  std::ostringstream text;
  text << file.rdbuf();
  std::filesystem::path path(lpszPath);
  AfxParseDialogTemplates(text.str(), path.filename().string(), path.parent_path().string(), pErrors);
  return TRUE;
}

int AfxLoadResourceFolder(LPCTSTR lpszFolder, std::string* pErrors) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (auto& entry : std::filesystem::directory_iterator(lpszFolder ? lpszFolder : "", ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  // The order of a directory listing is unspecified, so sorting makes the result repeatable: an id
  // defined in both a.dlg and b.dlg ends as the one from b.dlg.
  std::sort(files.begin(), files.end());
  int read = 0;
  for (auto& f : files) {
    if (f.extension() == ".dlg") {
      if (AfxLoadDialogTemplates(f.string().c_str(), pErrors)) ++read;
    } else if (f.extension() == ".str") {
      if (AfxLoadStringTable(f.string().c_str())) ++read;
    }
  }
  return read;
}

// The registry keeps ownership. The pointer ends with the entry, so do not hold it across
// AfxClearDialogTemplates or a load that defines the same id again.
const ZorvDialogTemplate* AfxFindDialogTemplate(UINT nID) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().dialogs.find(nID);
  return it == TheRegistry().dialogs.end() ? nullptr : it->second.get();
}

std::string AfxFindBitmapFile(UINT nID) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().bitmaps.find(nID);
  return it == TheRegistry().bitmaps.end() ? std::string() : it->second;
}

void AfxClearDialogTemplates() {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().dialogs.clear();
  TheRegistry().bitmaps.clear();
  TheRegistry().menus.clear();
  TheRegistry().accelerators.clear();
  TheRegistry().cursors.clear();
}

const ZorvMenuTemplate* AfxFindMenuTemplate(UINT nID) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().menus.find(nID);
  return it == TheRegistry().menus.end() ? nullptr : it->second.get();
}

const std::vector<ZorvAccelTemplate>* AfxFindAcceleratorTemplate(UINT nID) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().accelerators.find(nID);
  return it == TheRegistry().accelerators.end() ? nullptr : it->second.get();
}

const ZorvCursorTemplate* AfxFindCursorTemplate(UINT nID) {
  std::lock_guard lock(TheRegistry().mutex);
  auto it = TheRegistry().cursors.find(nID);
  return it == TheRegistry().cursors.end() ? nullptr : &it->second;
}

// Strips the modifiers from the left and looks up what remains. For "Ctrl+Shift+C" fVirt starts at
// 0x01, gains 0x08 and 0x04 and ends at 0x0D, with key 0x43. On failure fVirt may already hold
// modifiers, so use the outputs only after true.
bool AfxParseAcceleratorKey(const std::string& text, unsigned char& fVirt, unsigned short& key) {
  fVirt = 0x01;  // FVIRTKEY
  key = 0;
  std::string rest = text;
  for (;;) {
    size_t plus = rest.find('+');
    // A plus sign at the very end is no separator, so "Ctrl++" leaves "+" as the key, which
    // matches nothing below; that key is written PLUS.
    if (plus == std::string::npos || plus + 1 >= rest.size()) break;
    std::string mod = rest.substr(0, plus);
    for (char& c : mod) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (mod == "ctrl") fVirt |= 0x08;        // FCONTROL
    else if (mod == "shift") fVirt |= 0x04;  // FSHIFT
    else if (mod == "alt") fVirt |= 0x10;    // FALT
    else return false;
    rest = rest.substr(plus + 1);
  }
  std::string k = rest;
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::map<std::string, unsigned short> names = {
      {"DEL", 0x2E},    {"DELETE", 0x2E}, {"INS", 0x2D},  {"INSERT", 0x2D}, {"ESC", 0x1B},
      {"ESCAPE", 0x1B}, {"ENTER", 0x0D},  {"RETURN", 0x0D}, {"TAB", 0x09},  {"SPACE", 0x20},
      {"BACKSPACE", 0x08}, {"PGUP", 0x21}, {"PAGEUP", 0x21}, {"PGDN", 0x22}, {"PAGEDOWN", 0x22},
      {"END", 0x23},    {"HOME", 0x24},   {"LEFT", 0x25},   {"UP", 0x26},   {"RIGHT", 0x27},
      {"DOWN", 0x28},   {"PLUS", 0x6B},   {"MINUS", 0x6D}};
  if (auto it = names.find(k); it != names.end()) {
    key = it->second;
    return true;
  }
  if (k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'))) {
    key = static_cast<unsigned short>(k[0]);
    return true;
  }
  if (k.size() >= 2 && k[0] == 'F') {
    int n = std::atoi(k.c_str() + 1);
    // Turning n back into text refuses forms that atoi would accept, such as "F05" or "F1x". "F11"
    // gives 0x70 + 11 - 1 = 0x7A.
    if (n >= 1 && n <= 24 && std::to_string(n) == k.substr(1)) {
      key = static_cast<unsigned short>(0x70 + n - 1);
      return true;
    }
  }
  return false;
}
