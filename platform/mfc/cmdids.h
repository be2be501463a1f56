// The framework's standard command ids (File New, File Open ...), which the
// menus and tool bars of the resources use, and the string ids of the
// framework's own prompts. A prompt that no string table defines falls back
// to the built-in English text of AfxFrameworkString.
#pragma once

#include "platform/mfc/cstring.h"

#ifndef ID_FILE_NEW
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_FILE_MRU_FIRST ID_FILE_MRU_FILE1
#define ID_FILE_MRU_LAST ID_FILE_MRU_FILE16
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#endif

// String ids of the framework.
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_UNTITLED 0xEF01
#define AFX_IDS_SAVEFILE 0xEF02
#define AFX_IDS_SAVEFILECOPY 0xEF03
#define AFX_IDS_OPENFILE 0xEF04
#define AFX_IDP_INVALID_FILENAME 0xEF10
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xEF11
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xEF12
#define AFX_IDP_ASK_TO_SAVE 0xEF13
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xEF14
#define AFX_IDP_FAILED_INVALID_FORMAT 0xEF15
#define AFX_IDP_FAILED_INVALID_PATH 0xEF16
#define AFX_IDP_FAILED_DISK_FULL 0xEF17
#define AFX_IDP_FAILED_ACCESS_READ 0xEF18
#define AFX_IDP_FAILED_ACCESS_WRITE 0xEF19
#define AFX_IDP_FAILED_IO_ERROR_READ 0xEF1A
#define AFX_IDP_FAILED_IO_ERROR_WRITE 0xEF1B
#define AFX_IDP_FAILED_MEMORY_ALLOC 0xEF1C

// The text of a framework string id: the string table's entry when there is
// one, else the built-in text ("%1" stands for a file name).
CString AfxFrameworkString(UINT nID);
