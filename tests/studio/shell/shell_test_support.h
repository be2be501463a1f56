// What the shell tests share: a scratch folder, the application object with
// a private settings store, the shell's resources, and a free loopback port.
#pragma once

#include <string>

#include "studio/shell/studio_app.h"

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// The one application object of the test program.
CStudioApp& TestApp();

// Points the settings store at a new file in the folder and loads the
// shell's dialogs, bitmaps and strings from the source tree.
void UseFreshSettings(const ScratchFolder& folder);
void LoadShellResources();
void WriteTextFile(const std::string& path, const std::string& text);

// A port on 127.0.0.1 on which nothing listens.
int UnusedPort();
