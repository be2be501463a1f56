// A document with its default scene, exported into a private folder; the
// message boxes of the export are collected instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "writer_fixture.h"

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp().m_bBatch = 1;
    dir_ = std::filesystem::temp_directory_path() /
           ("zorv_export_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    doc_.OnNewDocument();
    doc_.m_Export.m_bCompress = 0;
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(previous_);
    TestApp().m_bBatch = 0;
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Exports the scene and returns the file's text ("" when none).
  std::string Export(std::uint32_t flags, const char* name = "out.wrl", bool* result = nullptr) {
    bool ok = doc_.ExportScene(Path(name).c_str(), flags, nullptr);
    if (result) *result = ok;
    return Read(Path(name));
  }
  // The files left in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  CGroup* Ground() { return doc_.GetGroundGroup(); }

  std::filesystem::path dir_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
  CVrmlDoc doc_;
};

// Classic export flags without WorldInfo and without gzip: VRML97 and X3D.
constexpr std::uint32_t kVrml97Body = 0x10 | 0x40 | 0x01 | 0x02;
constexpr std::uint32_t kClassicBody = 0x10 | 0x80 | 0x01 | 0x02;
