// Stands in for the dialog-template and bitmap resources: templates are plain
// text files ("*.dlg") in the programs' resource folders, read at start-up,
// and laid out automatically (rows, columns, forms, group boxes and a button
// row) so that each dialog looks like a tidy native one.
//
// File format. '#' starts a comment line; tokens are separated by blanks; a
// text is written in double quotes with the C escapes \" \\ \n \t. Each
// dialog is
//
//   dialog <id> "<caption>" [options]
//     <item>...
//   end
//
// and an item is a control line
//
//   <kind> <id> ["<text>"] [options]
//
// or a container that holds items up to its "end":
//
//   column [options]          items one below the other (the dialog is one)
//   row [options]             items side by side
//   form [options]            items with label="..." as label/control rows
//   group ["<label>"] [id]    a group box (its items stand in a column)
//   frame <id> [options]      a static frame, whose items stand inside it
//   buttons [options]         a row of buttons aligned to the right
//
// Control kinds: static, picture, edit, button, check, radio, combo, list,
// progress, slider, scrollbar, tree (a tree control: options buttons, lines,
// linesatroot, editlabels, checkboxes, nodrag, showselalways), listctrl (a
// report list: singlesel, noheader, showselalways); and "stretch" (empty
// room that grows) and
// "space <n>" (a gap of n dialog units). The id -1 marks a control that the
// program never addresses.
//
// Options (word or word=value): width=<n> height=<n> (least size in dialog
// units), label="<text>" (a label before the control), default (the default
// push button), group (starts a new radio or tab group), hidden, disabled,
// readonly, multiline, password, wantreturn, vscroll, hscroll, droplist,
// dropdown, sort, wrap, center, right, number, vertical, sizing (the dialog
// can be resized), child (a dialog shown inside its parent window, without
// caption), maximizebox (a caption with a maximise box), margins=<l>,<t>,<r>,<b> (dialog units, containers),
// spacing=<n>, tip=<string id>, bitmap=<bitmap id>, ownerdraw (a button that
// its dialog draws in OnDrawItem, or its own class in DrawItem), grow (takes
// the room left in its row or column).
//
// A resource file may also name bitmaps: `bitmap <id> "<file>"`, the file
// relative to the resource file's folder (PNG, BMP or XPM); cursors:
// `cursor <id> "<file>" hotspot=<x>,<y>` or `cursor <id> standard=<shape>`
// (arrow, cross, wait, ibeam, hand, sizeall, no, uparrow, sizewe, sizens);
// menus:
//
//   menu <id>
//     popup "<text>"
//       item <command id> "<text>" [grayed] [checked] [break]
//       separator
//       popup "<text>" ... end
//     end
//   end
//
// (a "	" in an item's text starts its shortcut text); and accelerator
// tables: `accelerators <id>` with lines `key <command id> "<keys>"`, keys
// written as "Ctrl+Shift+C", "F11", "Del", "Esc", "PgUp", "Ctrl+Up" ... up to
// their "end".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

struct ZorvDialogItem {
  std::string kind;           // control kind or container kind
  int id = -1;
  CString text;
  std::map<std::string, std::string> options;
  std::vector<ZorvDialogItem> children;
  int line = 0;               // where it was written, for messages

  bool Has(const char* option) const { return options.count(option) != 0; }
  std::string Get(const char* option, const char* fallback = "") const;
  int GetInt(const char* option, int fallback) const;
  bool IsContainer() const;
};

struct ZorvDialogTemplate {
  UINT id = 0;
  CString caption;
  std::map<std::string, std::string> options;
  ZorvDialogItem body;        // a column holding the items
  std::string file;
};

// Parses the text of a resource file and registers its dialogs and bitmaps
// (a later definition with the same id replaces the earlier one). Returns the
// number of dialogs taken; errors name the file and line and go to *pErrors
// (or stderr when pErrors is null); a dialog with an error is skipped.
int AfxParseDialogTemplates(const std::string& text, const std::string& fileName, const std::string& folder,
                            std::string* pErrors = nullptr);
// Reads one resource file; false when it cannot be read.
BOOL AfxLoadDialogTemplates(LPCTSTR lpszPath, std::string* pErrors = nullptr);
// Reads every "*.dlg" file of a folder and every string table ("*.str") there;
// returns the number of files read.
int AfxLoadResourceFolder(LPCTSTR lpszFolder, std::string* pErrors = nullptr);

struct ZorvMenuTemplate {
  UINT id = 0;             // command id (items)
  UINT flags = 0;          // MF_ flags: popup, separator, grayed, checked, break
  CString text;
  std::vector<ZorvMenuTemplate> children;  // a popup's items
};

struct ZorvAccelTemplate {
  unsigned char fVirt;     // FVIRTKEY with FSHIFT, FCONTROL, FALT
  unsigned short key;      // virtual key
  unsigned short cmd;
};

struct ZorvCursorTemplate {
  std::string file;        // empty for a standard shape
  std::string standard;
  int hotX = 0;
  int hotY = 0;
};

// The registered menu (its top-level items), accelerator table or cursor;
// null when there is none.
const ZorvMenuTemplate* AfxFindMenuTemplate(UINT nID);
const std::vector<ZorvAccelTemplate>* AfxFindAcceleratorTemplate(UINT nID);
const ZorvCursorTemplate* AfxFindCursorTemplate(UINT nID);
// Reads a key text such as "Ctrl+Shift+F11"; false when it is not one.
bool AfxParseAcceleratorKey(const std::string& text, unsigned char& fVirt, unsigned short& key);

// The registered template, or null.
const ZorvDialogTemplate* AfxFindDialogTemplate(UINT nID);
// The file registered for a bitmap id, or empty.
std::string AfxFindBitmapFile(UINT nID);
void AfxClearDialogTemplates();
