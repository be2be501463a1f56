// The KML/KMZ import through the converter program.
#include "studio/export/kml_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "platform/mfc/cfile.h"
#include "platform/shared/preview_channel.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/run_program.h"
#include "studio/shell/studio_app.h"

namespace {

// Turns KML input into an X3D scene by running an external converter, and hands scenes to the
// previewer. Both conversion routes make the input path absolute, build the argument vector from a
// KmlImportSettings, run the program in m_workDir and then look for the scene with
// LocateKmlOutput. ImportKmlFile takes the stored settings and reads the result into the document,
// while ConvertKmlFile takes the caller's settings and only reports the scene's path. Loading and
// saving share this section name and must use the same keys.
constexpr const char* kSection = "KmlImport";

bool PathExists(const CString& path) {
  struct stat info {};
  return ::stat(path.GetString(), &info) == 0;
}

int RoundedAngle(double degrees) { return static_cast<int>(degrees + 0.5); }

}  // namespace

void KmlImportSettings::LoadSettings() {
  CStudioApp* app = CStudioApp::Get();
  // Without an application the fields keep what they held, which is the defaults only in a freshly
  // made object.
  if (!app) return;
  polygons = app->GetSettingInt(kSection, "Polygons", 1);
  polylines = app->GetSettingInt(kSection, "Polylines", 1);
  polyPoints = app->GetSettingInt(kSection, "PolyPoints", 1);
  optimize = app->GetSettingInt(kSection, "Optimize", 1);
  genShade = app->GetSettingInt(kSection, "GenShade", 0);
  smoothMode = app->GetSettingInt(kSection, "m_iSmoothMode", 2);
  creaseAngle = app->GetSettingInt(kSection, "m_CreaseAngle", 30);
}

void KmlImportSettings::SaveSettings() const {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  app->SetSettingInt(kSection, "Polygons", polygons);
  app->SetSettingInt(kSection, "Polylines", polylines);
  app->SetSettingInt(kSection, "PolyPoints", polyPoints);
  app->SetSettingInt(kSection, "Optimize", optimize);
  app->SetSettingInt(kSection, "GenShade", genShade);
  app->SetSettingInt(kSection, "m_iSmoothMode", smoothMode);
  // The store takes whole numbers, so 22.6 degrees is loaded again as 23.
  app->SetSettingInt(kSection, "m_CreaseAngle", RoundedAngle(creaseAngle));
}

CString BuildKmlOptions(const KmlImportSettings& settings, bool preview) {
  CString options;
  options += settings.polygons ? "-fy " : "-sy ";
  options += settings.polylines ? "-fl " : "-sl ";
  options += settings.genShade ? "-fm " : "-sm ";
  options += settings.optimize ? "-fs " : "-ss ";
  // Switching optimisation off outranks the smoothing mode: even mode 0 then gives "-a0", and the
  // crease angle is not used.
  if (!settings.optimize || settings.smoothMode == 1) {
    options += "-a0 ";
  } else if (settings.smoothMode == 0) {
    options += "-a180 ";
  } else {
    CString angle;
    angle.Format("-a%d ", RoundedAngle(settings.creaseAngle));
    options += angle;
  }
  options += preview ? "-fv -fb -fn -fe " : "-fv -sb -sn -se ";
  return options;
}

CString ExpectedKmlOutput(const CString& input) {
  // Guards the subtraction below, since a name under three characters has no ending to cut; "ab"
  // becomes "abx3d".
  if (input.GetLength() < 3) return input + "x3d";
  return input.Left(input.GetLength() - 3) + "x3d";
}

void LocateKmlOutput(CString& path) {
  if (PathExists(path)) return;
  const int slash = path.ReverseFind('/');
  const CString folder = slash >= 0 ? path.Left(slash) : CString();
  const CString name = slash >= 0 ? path.Mid(slash + 1) : path;
  // Four characters are the length of ".x3d", which ExpectedKmlOutput leaves at the end. A name no
  // longer than that gives an empty stem.
  const CString stem = name.GetLength() > 4 ? name.Left(name.GetLength() - 4) : CString();
  // The new path is not tested here, so a caller must still be ready to find no file there.
  path = (slash >= 0 ? folder + "/" : CString()) + stem + "/" + name;
}

std::vector<std::string> BuildKmlCommandLine(const CString& installDir, const KmlImportSettings& settings,
                                             const CString& input, bool preview) {
  // The folder is joined without a separator, so installDir must end in a slash; when it is empty
  // the program path is relative.
  std::vector<std::string> line{std::string(installDir.GetString()) + "kml/Gorlan"};
  const std::string options = BuildKmlOptions(settings, preview).GetString();
  size_t start = 0;
  // Cuts the options into one argument per word: in "-fy -sl " the blanks at 3 and 7 yield "-fy"
  // and "-sl", and start then equals the size, 8, so the last blank adds no empty argument.
  while (start < options.size()) {
    const size_t blank = options.find(' ', start);
    const size_t end = blank == std::string::npos ? options.size() : blank;
    if (end > start) line.push_back(options.substr(start, end - start));
    start = end + 1;
  }
  // The input is added whole, outside the splitting, so a path with blanks stays one argument.
  line.emplace_back(input.GetString());
  return line;
}

BOOL CVrmlDoc::ImportKmlFile(const CString& pathIn) {
  CStudioApp* app = CStudioApp::Get();
  // The converter runs in the working folder, so a relative input is made
  // absolute against the studio's own folder first.
  const CString path = CFile::FullPath(pathIn);
  KmlImportSettings settings;
  settings.LoadSettings();
  const CString installDir = app ? app->m_installDir : CString();
  const std::vector<std::string> commandLine = BuildKmlCommandLine(installDir, settings, path, false);
  CString output = ExpectedKmlOutput(path);
  BeginWaitCursor();
  DWORD exitCode = STILL_ACTIVE;
  const CString workDir = app ? app->m_workDir : CString();
  const BOOL started = RunProgram(commandLine, workDir.IsEmpty() ? nullptr : workDir.GetString(), FALSE, FALSE,
                                  &exitCode);
  BOOL imported = FALSE;
  if (!started) {
    // This value also passes the test below, so an exit code left unset by the run does not count
    // as a failure.
    std::fprintf(stderr, "Error: the KML converter '%s' could not be started\n", commandLine[0].c_str());
  } else if (exitCode != 0 && exitCode != STILL_ACTIVE) {
    // A failed conversion may leave an older scene at the expected place;
    // that scene is not what was asked for, so nothing is imported.
    std::fprintf(stderr, "Error: the KML converter failed on %s (exit code %u)\n", path.GetString(),
                 static_cast<unsigned>(exitCode));
  } else {
    LocateKmlOutput(output);
    imported = ImportWeb3DFile(output, nullptr, nullptr, 0, nullptr) != nullptr;
  }
  EndWaitCursor();
  return imported;
}

BOOL ConvertKmlFile(const KmlImportSettings& settings, const CString& inputIn, CString& output, bool preview) {
  const CString input = CFile::FullPath(inputIn);
  // Set before the first return, so the caller has the expected path even when the input does not
  // exist.
  output = ExpectedKmlOutput(input);
  if (!PathExists(input)) return FALSE;
  CStudioApp* app = CStudioApp::Get();
  const CString installDir = app ? app->m_installDir : CString();
  const std::vector<std::string> commandLine = BuildKmlCommandLine(installDir, settings, input, preview);
  // An older scene at the expected place must not pass for this one.
  ::unlink(output.GetString());
  const CString workDir = app ? app->m_workDir : CString();
  DWORD exitCode = STILL_ACTIVE;
  const BOOL started = RunProgram(commandLine, workDir.IsEmpty() ? nullptr : workDir.GetString(), FALSE, FALSE,
                                  &exitCode);
  if (!started) return FALSE;
  // Done before the exit code is judged, so output names the place looked at after a failed
  // conversion as well.
  LocateKmlOutput(output);
  if (exitCode != 0 && exitCode != STILL_ACTIVE) return FALSE;
  return PathExists(output) ? TRUE : FALSE;
}

BOOL LaunchPreviewer(const CString& fileIn, const CString& folder) {
  CStudioApp* app = CStudioApp::Get();
  const CString file = CFile::FullPath(fileIn);
  // A previewer that runs already shows the file; the setting keeps the
  // older hand-over.
  if (preview_channel::Send(file.GetString())) {
    if (app) app->SetSettingString("Config", "tmpfile", file, TRUE);
    return TRUE;
  }
  const CString installDir = app ? app->m_installDir : CString();
  const std::vector<std::string> commandLine{std::string(installDir.GetString()) + "player/zorvplayer",
                                             std::string(file.GetString())};
  return RunProgram(commandLine, folder.IsEmpty() ? nullptr : folder.GetString(), TRUE, TRUE);
}
