#include "converters/collada/pradix_driver.h"

#include <glob.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "converters/collada/collada_converter.h"
#include "converters/common/conv_files.h"
#include "converters/common/conv_trace.h"
#include "platform/net/url_fetch.h"

namespace {

constexpr const char* kVersion = "1.00";
// Inputs larger than this take long to merge: the user is asked first.
constexpr long long kLargeInput = 10'000'000;
// The reader's code that the driver prints as a parse result.
constexpr HRESULT kParseResultCode = static_cast<HRESULT>(0x800400CAL);

bool Succeeded(HRESULT hr) { return hr == S_OK || hr == kParseResultCode; }

void PrintUsage() {
  std::printf("\nUsage: Pradix [options] <inputfile or url> <output file name>\n");
  std::printf(
      "\nYou need to pass an argument on the command-line which is\ta URL or filename for the GoogleEarth filename "
      "to be parsed.\n");
  std::printf("-sy : supress polygons\n");
  std::printf("-sl : supress lines\n");
  std::printf("-sp : supress points\n");
  std::printf("-sv : supress auto-viewpoint\n");
  std::printf("-sb : supress auto-background\n");
  std::printf("-sm : supress materials if textures exist\n");
  std::printf("-sn : supress auto-navigation info\n");
  std::printf("-se : supress EXAMINE navigation\n");
  std::printf("-ss : supress mesh smoothing & optimization\n");
  std::printf("-fy : force polygons (default)\n");
  std::printf("-fl : force lines (default)\n");
  std::printf("-fp : force points (default)\n");
  std::printf("-fv : force auto-viewpoint (default)\n");
  std::printf("-fb : force auto-background (default)\n");
  std::printf("-fm : force materials if textures exist\n");
  std::printf("-fn : force auto-navigation info (default)\n");
  std::printf("-fe : force EXAMINE navigation (default)\n");
  std::printf("-fs : force mesh smoothing & optimization (no warnings) This may take a long time!\n");
  std::printf("-a  : set crease angle (default is %1.1f)\n", 60.0);
  std::printf("-l  : use 'proto libraries'\n\n");
  std::printf("-z  : gzip output\n\n");
  std::printf(
      " Sample usage - don't generate polylines, force smooth output (no warnings), gzip the result, put result in "
      "specific path\n");
  std::printf(" Pradix -sl -fs -z model.kmz c:\\models\\model.x3d\n\n");
  std::printf(
      " Sample usage - don't generate anything but the model, smooth (but warn on big files), put result in same "
      "directory\n");
  std::printf(" Pradix -sv -sn -sb model.kmz\n");
}

bool EndsWithDae(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".dae") == 0;
}

struct SPradixRun {
  ISAXXMLReader* reader = nullptr;
  CColladaConverter* converter = nullptr;
  CSaxErrorLog* errors = nullptr;
  int failures = 0;
};

// Converts one input; true when it was converted.
bool ConvertFile(SPradixRun& run, const std::string& path, const std::string& outputArgument, bool warn) {
  CColladaConverter& converter = *run.converter;
  // Merging is fast, but the question is still asked for large inputs; only
  // a user at a terminal can answer it, so nothing waits on a pipe or file.
  if (warn && converter.options.smoothing && ConvInputSize(path) > kLargeInput && ::isatty(STDIN_FILENO)) {
    std::printf("This file may take a long time to smooth & optimize.\nAre you sure you want to do this? (y/n):");
    std::fflush(stdout);
    int answer = std::getchar();
    if (answer == 'n' || answer == 'N') converter.options.smoothing = false;
  }
  std::string output = outputArgument.empty() ? PradixOutputName(path) : outputArgument;
  if (ConvSameFile(output, path)) {
    ConvReportError(path, 0, "the output file '" + output + "' is the input file; it is not overwritten");
    return false;
  }
  converter.outputName = output;
  converter.ClearFailure();
  run.errors->Clear();

  // An http(s) document is fetched into a private temporary file first; the
  // reader itself never goes to the network.
  std::string source = path;
  std::string fetched;
  if (ConvIsWebUrl(path)) {
    UrlFetchResult download = FetchUrlToTempFile(path, ".dae");
    if (!download.ok()) {
      ConvReportError(path, 0, "cannot fetch the document: " + download.message);
      return false;
    }
    source = fetched = download.path;
  }
  HRESULT hr = run.reader->parseURL(source.c_str());
  if (!fetched.empty()) std::remove(fetched.c_str());
  if (hr == S_OK) {
    for (const std::string& warning : converter.warnings) ConvReportWarning(path, warning);
    return true;
  }
  if (hr == kParseResultCode) std::printf("\nParse\tresult code: %08x\n\n", static_cast<unsigned>(hr));
  ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
  if (converter.HasFailure()) {
    const SConvFailure& failure = converter.Failure();
    ConvReportError(failure.file.empty() || failure.file == source ? path : failure.file, failure.line, failure.message);
  } else if (run.errors->HasError()) {
    ConvReportError(path, run.errors->Error().line, run.errors->Error().message);
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "the document was not converted (code %08x)", static_cast<unsigned>(hr));
    ConvReportError(path, 0, message);
  }
  return false;
}

void ConvertPattern(SPradixRun& run, const std::string& pattern) {
  glob_t found{};
  int result = ::glob(pattern.c_str(), 0, nullptr, &found);
  size_t converted = 0;
  if (result == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      std::string path = found.gl_pathv[i];
      // Folders that match are no documents.
      if (!ConvIsRegularFile(path)) continue;
      ++converted;
      // Each match is converted next to itself; an output name given with a
      // pattern would be overwritten by every match, so it is not used.
      if (!ConvertFile(run, path, std::string(), true)) ++run.failures;
    }
  }
  ::globfree(&found);
  if (converted == 0) std::printf("No\tmatching files found\n");
}

}  // namespace

std::string PradixOutputName(const std::string& input) { return ConvOutputName(input, ".dae"); }

int PradixMain(int argc, char** argv) {
  std::printf("Pradix Version %s\n", kVersion);
  if (argc < 2) {
    PrintUsage();
    return 0;
  }

  SPradixRun run;
  HRESULT hr = CreateSAXXMLReader(&run.reader);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return hr;
  }
  run.converter = new CColladaConverter;
  hr = run.reader->putContentHandler(run.converter);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    delete run.converter;
    run.reader->Release();
    return hr;
  }
  // The error log tells why a document failed, for the error message.
  run.errors = new CSaxErrorLog;
  run.reader->putErrorHandler(run.errors);

  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (ConvIsOption(argv[i]))
      ConvReadOption(argv[i], run.converter->options, true);
    else
      positional.emplace_back(argv[i]);
  }

  if (positional.empty()) {
    // Options but nothing to convert.
    PrintUsage();
    run.failures = 1;
  } else if (positional[0].find_first_of("*%") != std::string::npos) {
    ConvertPattern(run, positional[0]);
  } else {
    // The shell expands "Pradix *.dae" before Pradix sees it: existing ".dae"
    // files after the first are more inputs, never an output to overwrite.
    bool allInputs = positional.size() >= 2;
    for (size_t i = 1; i < positional.size() && allInputs; ++i)
      allInputs = EndsWithDae(positional[i]) && ConvIsRegularFile(positional[i]);
    if (allInputs) {
      for (const std::string& input : positional)
        if (!ConvertFile(run, input, std::string(), true)) ++run.failures;
    } else {
      std::string output = positional.size() >= 2 ? positional[1] : std::string();
      if (!ConvertFile(run, positional[0], output, true)) ++run.failures;
    }
  }
  std::fflush(stdout);

  int exitCode = run.failures ? 1 : 0;
  hr = run.reader->putContentHandler(nullptr);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    exitCode = hr;
  } else {
    hr = run.reader->putErrorHandler(nullptr);
    if (!Succeeded(hr)) {
      ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
      exitCode = hr;
    }
  }
  run.reader->Release();
  return exitCode;
}
