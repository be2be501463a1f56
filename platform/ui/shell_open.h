// Stands in for the shell's "open with the associated program": web
// addresses (http and https), mail links (mailto) and local files go to the
// desktop's opener. Nothing else is opened, so that text from a file or a
// setting can never start a program. While a test responder is installed the
// address is recorded instead; headless runs print it.
#pragma once

// Returns TRUE when the address was handed on.
int ShellOpenFile(const char* lpszPathOrAddress, const char* lpszFolder);
// Whether ShellOpenFile would open the text: an http(s) address with a host,
// a mailto link with an address, or an existing local file.
bool IsOpenableAddress(const char* lpszPathOrAddress);
// Whether the text is an http(s) address with a host or a mailto link with an
// address: what may be opened from an address setting (no local file).
bool IsWebOrMailAddress(const char* lpszAddress);
