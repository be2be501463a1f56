// The validity check of the X3D files the round trip writes: xmllint against
// the bundled X3D 3.0 DTD, with the lines the corpus tests forgive.
#pragma once

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "tests/converters/common/conv_process.h"

namespace corpus_validity {

// The lines of xmllint's report that the bundled X3D 3.0 DTD causes and the
// round trip forgives: CAD, layering and cube-map elements are undeclared
// there, and Collision keeps its "collide" field, which the engine reads.
inline bool ForgivenValidityLine(const std::string& line) {
  static const std::regex forgiven(
      "(No declaration for (element|attribute \\w+ of element) "
      "(CADAssembly|CADFace|CADLayer|CADPart|IndexedQuadSet|QuadSet|Layer|LayerSet|Layout|LayoutGroup|LayoutLayer|"
      "ScreenFontStyle|ScreenGroup|Viewport|ComposedCubeMapTexture|GeneratedCubeMapTexture|ImageCubeMapTexture))|"
      "No declaration for attribute collide of element Collision");
  return std::regex_search(line, forgiven);
}

// xmllint's validity problems that are not forgiven, "" when there are none.
inline std::string ValidityProblems(const std::filesystem::path& file) {
  static const std::string dtd = std::string(ZORV_SOURCE_DIR) + "/studio/res/stf/x3d-3.0.dtd";
  conv_test::ProcessResult lint = conv_test::Execute(
      "/usr/bin/xmllint", {"--noout", "--nonet", "--dtdvalid", dtd, file.string()}, file.parent_path(), true, 120);
  if (lint.timedOut) return "xmllint timed out";
  std::string problems;
  std::istringstream lines(lint.err);
  for (std::string line; std::getline(lines, line);) {
    // xmllint prints the offending source line and a caret after each error.
    if (line.find(file.string()) != 0) continue;
    // The public DTD named in the DOCTYPE is not fetched (no network); the
    // bundled copy is the one validated against.
    if (line.find("warning: failed to load external entity") != std::string::npos) continue;
    if (!ForgivenValidityLine(line)) problems += line + "\n";
  }
  if (lint.exitCode != 0 && lint.exitCode != 3 && lint.exitCode != 4) problems += "xmllint exit " + std::to_string(lint.exitCode) + "\n";
  return problems;
}

}  // namespace corpus_validity

using corpus_validity::ValidityProblems;
