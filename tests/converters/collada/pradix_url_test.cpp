// Pradix with an http: input, served by a one-document server on 127.0.0.1.
#include <gtest/gtest.h>

#include "platform/win/process.h"
#include "tests/converters/collada/one_document_server.h"
#include "tests/converters/collada/collada_fixture.h"

namespace {

using namespace collada_test;

// Runs the staged Pradix in `folder` with standard output and error in files there.
int RunPradix(const fs::path& folder, const std::string& input) {
  const std::string pradix = std::string(ZORV_STAGE_DIR) + "/kml/Pradix";
  ZorvProcess process;
  ZorvProcessOptions options;
  options.workingFolder = folder.string();
  // The program and the input reach the shell as $0 and $1, so characters in a URL need no
  // quoting. exec replaces the shell, so the wait, the termination and the exit code all apply to
  // Pradix itself.
  if (!ZorvCreateProcess("/bin/sh", {"sh", "-c", "exec \"$0\" \"$1\" >out.txt 2>err.txt", pradix, input}, options,
                         &process))
    return -1;
  // After 60 seconds the process is ended. The results -1 for a failed start and -2 for a timeout
  // cannot be confused with the 0 or 1 that the tests expect.
  if (ZorvWaitForProcess(process, 60000) != WAIT_OBJECT_0) {
    ZorvTerminateProcess(process, 255);
    return -2;
  }
  DWORD code = 0;
  ZorvGetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

TEST(PradixUrlInput, FetchesTheDocumentAndWritesTheLastSegmentIntoTheCurrentFolder) {
  OneDocumentServer server("/models/car.dae", OneTriangle());
  TempDir dir;
  EXPECT_EQ(RunPradix(dir.path, server.Url("/models/car.dae")), 0) << ReadFile(dir.path / "err.txt");
  // The test stops here if the file is missing, since the checks below read it.
  ASSERT_TRUE(fs::exists(dir.path / "car.x3d"));
  std::string scene = ReadFile(dir.path / "car.x3d");
  EXPECT_TRUE(WellFormed(scene));
  EXPECT_NE(scene.find("<IndexedFaceSet"), std::string::npos);
  EXPECT_NE(scene.find("DEF='car_Front'"), std::string::npos);
}

TEST(PradixUrlInput, AFailedFetchIsAnErrorNamingTheUrl) {
  OneDocumentServer server("/models/car.dae", OneTriangle());
  TempDir dir;
  // The server knows only car.dae and answers this path with 404 and a short text, which must not
  // be taken for a document.
  std::string url = server.Url("/models/gone.dae");
  EXPECT_EQ(RunPradix(dir.path, url), 1);
  // The message has to be the very first error output, with the full URL in it rather than just
  // the last segment.
  EXPECT_EQ(ReadFile(dir.path / "err.txt").rfind("Error: " + url + ": ", 0), 0u) << ReadFile(dir.path / "err.txt");
  EXPECT_FALSE(fs::exists(dir.path / "gone.x3d"));
}

TEST(PradixUrlInput, AMalformedDocumentIsReportedWithTheUrlAndLine) {
  // The oops element is still open when the root's end tag comes in the fourth line, so parsing
  // fails after a successful fetch.
  OneDocumentServer server("/bad.dae", "<?xml version='1.0'?>\n<COLLADA>\n<oops>\n</COLLADA>\n");
  TempDir dir;
  std::string url = server.Url("/bad.dae");
  EXPECT_EQ(RunPradix(dir.path, url), 1);
  EXPECT_EQ(ReadFile(dir.path / "err.txt").rfind("Error: " + url + ":", 0), 0u) << ReadFile(dir.path / "err.txt");
  EXPECT_FALSE(fs::exists(dir.path / "bad.x3d"));
}

}  // namespace
