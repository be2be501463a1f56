// Path and file-name helpers of the studio utilities.
#include "studio/scene/studio_utils.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

namespace {

// Splits, cleans, compares and rewrites path texts by scanning their characters, creates folders,
// and asks the disk through stat only where a rewrite depends on what exists. Both separators are
// accepted on input, and paths that are joined or looked up are converted to '/' first. Functions
// with separate outputs finish their results before writing them, so an output may be the input
// string itself. MakeRelativePath depends on SimplifyPath to bring both of its paths to one form
// before comparing them.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Gives -1 when there is none; SplitPath and RemoveFileName test for i <= 0, so a separator at the
// very start counts as no folder.
int LastSeparator(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return i;
  return -1;
}

CString ToSlashes(CString path) {
  path.Replace('\\', '/');
  return path;
}

bool FileExists(const CString& path) {
  struct stat st;
  return !path.IsEmpty() && ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const CString& path) {
  struct stat st;
  return !path.IsEmpty() && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// A text that ends in a separator yields a pointer to its terminator, an empty name; null comes
// back as null.
const char* GetFileNameOfPath(const char* text) {
  if (!text) return text;
  const char* name = text;
  for (const char* p = text; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return name;
}

BOOL IsAbsolutePath(const char* path) {
  if (!path || !*path) return FALSE;
  return IsSeparator(path[0]) || std::strchr(path, ':') != nullptr;
}

BOOL IsUrn(const char* path) {
  if (!path) return FALSE;
  static const char kUrn[] = "urn:";
  // The terminator test ends the loop inside a text shorter than four characters.
  for (int i = 0; i < 4; ++i)
    if (!path[i] || std::tolower(static_cast<unsigned char>(path[i])) != kUrn[i]) return FALSE;
  return TRUE;
}

void SplitPath(const CString& path, CString& folderOut, CString& nameOut) {
  int i = LastSeparator(path);
  if (i <= 0) {
    CString whole = path;
    folderOut.Empty();
    nameOut = whole;
    return;
  }
  // With "a/b/c.jpg" i is 3, which gives "a/b" and "c.jpg".
  CString folder = path.Left(i), name = path.Mid(i + 1);
  folderOut = folder;
  nameOut = name;
}

void RemoveFileName(CString& path) {
  int i = LastSeparator(path);
  if (i <= 0) path.Empty();
  else path = path.Left(i);
}

BOOL CreatePathFolders(const CString& base, const CString& relativePath) {
  CString rel = ToSlashes(relativePath);
  if (IsAbsolutePath(rel)) return FALSE;
  // Refuse a climb out of the base folder before creating anything.
  int start = 0;
  // Runs one step past the last character so that the piece no '/' follows is tested too: "a/.."
  // is refused.
  for (int i = 0; i <= rel.GetLength(); ++i) {
    if (i == rel.GetLength() || rel[i] == '/') {
      if (rel.Mid(start, i - start) == "..") return FALSE;
      start = i + 1;
    }
  }
  CString root = ToSlashes(base);
  // Going left to right makes each parent before its child. The piece after the last '/' is not
  // created: "a/b/c.jpg" makes a and a/b under the base.
  for (int i = 0; i < rel.GetLength(); ++i) {
    if (rel[i] != '/') continue;
    CString folder = root + "/" + rel.Left(i);
    ::mkdir(folder, 0777);  // an existing folder is fine
  }
  return TRUE;
}

BOOL SimplifyPath(CString& path, BOOL /*backslashes*/) {
  path.Replace('\\', '/');
  bool changed = path.Replace("/./", "/") > 0;
  int up = path.Find("/../");
  // In "../../x" the match at index 2 follows a '.', so there is no folder name to cancel and the
  // text stays.
  if (up >= 0 && !(up > 0 && path[up - 1] == '.')) {
    int prev = -1;
    for (int i = up - 1; i >= 0; --i)
      if (path[i] == '/') {
        prev = i;
        break;
      }
    // For "a/b/../c" up is 3 and prev is 1, so five characters from index 2 ("b/../") go and "a/c"
    // remains.
    if (prev >= 0) path.Delete(prev + 1, up + 4 - (prev + 1));
    else path.Delete(0, up + 4);
    changed = true;
  }
  return changed;
}

CString MakeRelativePath(CString from, CString to) {
  SimplifyPath(from, FALSE);
  SimplifyPath(to, FALSE);
  for (;;) {
    int f = from.Find('/'), t = to.Find('/');
    // Equal lengths are required before the first components are compared; each equal pair is cut
    // from both paths.
    if (f < 0 || f != t || from.Left(f).CompareNoCase(to.Left(t)) != 0) break;
    from = from.Mid(f + 1);
    to = to.Mid(t + 1);
  }
  CString result;
  // Each '/' left in from is one folder to climb out of; its file name adds none.
  for (int i = 0; i < from.GetLength(); ++i)
    if (from[i] == '/') result += "../";
  result += to;
  return result;
}

void ResolveAgainstFolder(CString& path, const CString& folder) {
  if (folder.IsEmpty() || path.IsEmpty() || path.Left(4) == "urn:") return;
  if (FileExists(ToSlashes(path))) return;
  CString root = ToSlashes(folder);
  // A folder that already ends in '/' gets no second one.
  CString candidate = root.Right(1) == "/" ? root + ToSlashes(path) : root + "/" + ToSlashes(path);
  if (FileExists(candidate)) path = candidate;
}

void LocalizePath(CString& path) {
  int i = LastSeparator(path);
  if (i > 3 && !FolderExists(ToSlashes(path.Left(i)))) path = path.Mid(i + 1);
  path.Replace('\\', '/');
}

void ToUrlSlashes(CString& path) {
  CString out;
  for (int i = 0; i < path.GetLength(); ++i) {
    char c = path[i];
    if (c == '\\') {
      c = '/';
    } else if (c == ':') {
      // In "http:" the colon is at index 4 behind "tp" and stays; in "C:" it is at index 1 and
      // becomes '|'.
      bool scheme = i > 2 && std::tolower(static_cast<unsigned char>(path[i - 2])) == 't' &&
                    std::tolower(static_cast<unsigned char>(path[i - 1])) == 'p';
      if (!scheme) c = '|';
    }
    out += c;
  }
  path = out;
}

void FromUrlSlashes(CString& path) { path.Replace('|', ':'); }

void ShortenPathComponents(const char* in, CString& out, BOOL keepSeparators) {
  CString result;
  int count = 0;
  for (const char* p = in ? in : ""; *p; ++p) {
    char c = *p;
    if (IsSeparator(c)) {
      result += keepSeparators ? c : '/';
      count = 0;
    } else if (c == ':') {
      result += keepSeparators ? ':' : '|';
      count = 0;
    } else if (c == '.') {
      result += '.';
      // The dot counts as the first character of a new run, so seven more fit before the extension
      // is shortened as well.
      count = 1;
    } else if (count < 8) {
      result += c;
      ++count;
    } else if (count == 8) {
      // The ninth character: the last two written become "~1".
      result.Truncate(result.GetLength() - 2);
      // The count then becomes 9, which drops further characters until a separator, colon or dot
      // resets it.
      result += "~1";
      ++count;
    }
  }
  out = result;
}
