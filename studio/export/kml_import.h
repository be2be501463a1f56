// Google Earth content (.kml, .kmz) reaches the studio through the KML
// converter program Gorlan of the installation's "kml" folder: it writes an
// X3D XML file beside the input, which the ordinary import then reads.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

// The import options, kept in the settings section "KmlImport".
struct KmlImportSettings {
  int polygons = 1;     // "Polygons": import surfaces
  int polylines = 1;    // "Polylines": import lines
  int polyPoints = 1;   // "PolyPoints": import points (kept; not passed on)
  int optimize = 1;     // "Optimize": optimise for smoothness
  int genShade = 0;     // "GenShade": shading for textured objects
  int smoothMode = 2;   // "m_iSmoothMode": 0 all smooth, 1 all flat, 2 crease angle
  double creaseAngle = 30.0;  // "m_CreaseAngle", degrees; stored rounded

  // From the settings store of the application (the defaults without one).
  void LoadSettings();
  void SaveSettings() const;
};

// The converter's options, each followed by one blank, in the order
// polygons, lines, shading, smoothing, crease angle, then the scene parts
// (with `preview` viewpoint, background, navigation info and examine mode;
// otherwise the viewpoint only).
CString BuildKmlOptions(const KmlImportSettings& settings, bool preview);

// The expected converter output: the input with its last three characters
// replaced by "x3d" (city.kml and city.kmz give city.x3d).
CString ExpectedKmlOutput(const CString& input);

// A model archive's scene lands in a folder named after it: when nothing
// exists at the path it becomes folder/name-without-extension/name
// (/m/city.x3d becomes /m/city/city.x3d).
void LocateKmlOutput(CString& path);

// Converts the KML or KMZ file with the converter, waiting for it: any file
// at the expected output is removed first; `output` receives where the scene
// was looked for (beside the input, or in the archive's folder). TRUE when
// the converter ran, ended without an error and the scene file exists.
BOOL ConvertKmlFile(const KmlImportSettings& settings, const CString& input, CString& output, bool preview);

// Shows a scene in the previewer: a running player of the installation
// (found through its single-instance channel) is handed the file; else the
// player is started on the file, in the folder, not waited for.
BOOL LaunchPreviewer(const CString& file, const CString& folder);

// The converter's argument vector: the program, the option words, the input.
std::vector<std::string> BuildKmlCommandLine(const CString& installDir, const KmlImportSettings& settings,
                                             const CString& input, bool preview);
