// Reading the dialog-template resource files.
#include "platform/ui/dialog_template.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/mfc/strtable.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::map<UINT, std::shared_ptr<ZorvDialogTemplate>> dialogs;
  std::map<UINT, std::string> bitmaps;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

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
        continue;
      }
      token.text += line[i++];
    }
    out.push_back(token);
  }
  return true;
}

bool ParseId(const std::string& s, int& id) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end) return false;
  id = static_cast<int>(v);
  return true;
}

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

int ZorvDialogItem::GetInt(const char* option, int fallback) const {
  auto it = options.find(option);
  if (it == options.end() || it->second.empty()) return fallback;
  return std::atoi(it->second.c_str());
}

bool ZorvDialogItem::IsContainer() const { return ContainerKinds().count(kind) != 0; }

int AfxParseDialogTemplates(const std::string& text, const std::string& fileName, const std::string& folder,
                            std::string* pErrors) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  int taken = 0;
  std::shared_ptr<ZorvDialogTemplate> current;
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
      if (word != "dialog") {
        report("expected a dialog or bitmap, found \"" + word + "\"");
        continue;
      }
      int id = 0;
      if (tokens.size() < 2 || !ParseId(tokens[1].text, id) || id <= 0) {
        report("a dialog needs a positive id");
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
      stack.pop_back();
      if (stack.empty()) {
        if (!skipping) {
          std::lock_guard lock(TheRegistry().mutex);
          TheRegistry().dialogs[current->id] = current;
          ++taken;
        }
        current.reset();
      }
      continue;
    }
    if (skipping) {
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
}
