#include "converters/kml/gorlan_driver.h"

#include <glob.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converters/common/conv_files.h"
#include "converters/common/conv_trace.h"
#include "converters/kml/kml_converter.h"
#include "converters/kml/kmz_archive.h"
#include "platform/net/url_fetch.h"
#include "platform/win/folders.h"
#include "platform/win/process.h"
#include "platform/win/temp_files.h"

namespace {

constexpr const char* kVersion = "1.00";
constexpr long long kLargeInput = 10'000'000;
constexpr HRESULT kParseResultCode = static_cast<HRESULT>(0x800400CAL);
// How long Gorlan waits for Pradix to convert a model archive.
constexpr DWORD kPradixWaitMs = 1'000'000;

bool Succeeded(HRESULT hr) { return hr == S_OK || hr == kParseResultCode; }

void PrintUsage() {
  std::printf("\nUsage: Gorlan [options] <inputfile or url> <output file name>\n");
  std::printf(
      "\nYou need to pass an argument on the command-line which is\ta URL or filename for the GoogleEarth filename "
      "to be parsed.\n");
  std::printf("-sy : supress polygons\n");
  std::printf("-sl : supress lines\n");
  std::printf("-sp : supress points\n");
  std::printf("-sv : supress auto-viewpoint\n");
  std::printf("-sb : supress auto-background\n");
  std::printf("-sn : supress auto-navigation info\n");
  std::printf("-se : supress EXAMINE navigation\n");
  std::printf("-ss : supress mesh smoothing & optimization\n");
  std::printf("-fy : force polygons (default)\n");
  std::printf("-fl : force lines (default)\n");
  std::printf("-fp : force points (default)\n");
  std::printf("-fv : force auto-viewpoint (default)\n");
  std::printf("-fb : force auto-background (default)\n");
  std::printf("-fn : force auto-navigation info (default)\n");
  std::printf("-fe : force EXAMINE navigation (default)\n");
  std::printf("-fs : force mesh smoothing & optimization (no warnings) This may take a long time!\n");
  std::printf("-a  : set crease angle (default is %1.1f)\n", 60.0);
  std::printf("-z  : gzip output\n\n");
  std::printf(
      " Sample usage - don't generate polylines, force smooth output (no warnings), gzip the result, put result in "
      "specific path\n");
  std::printf(" gorlan -sl -fs -z model.kmz c:\\models\\model.x3d\n\n");
  std::printf(
      " Sample usage - don't generate anything but the model, smooth (but warn on big files), put result in same "
      "directory\n");
  std::printf(" gorlan -sv -sn -sb model.kmz\n");
}

std::string LastSegment(std::string name) {
  size_t cut = name.rfind('\\');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  cut = name.rfind('/');
  if (cut != std::string::npos) name.erase(0, cut + 1);
  return name;
}

// True when the file begins, after white space and a byte order mark, with "<".
bool LooksLikeXml(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  unsigned char head[64];
  size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  size_t at = got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
  while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
  return at < got && head[at] == '<';
}

struct SGorlanRun {
  ISAXXMLReader* reader = nullptr;
  CKmlConverter* converter = nullptr;
  CSaxErrorLog* errors = nullptr;
  std::vector<std::string> optionArguments;
  std::string optionsText;  // every option argument followed by " "
  int failures = 0;
};

// Files and folders made for one input that do not outlive it (or, once
// kept, that are the result).
struct SScratch {
  std::vector<std::string> files;
  std::string folder;
  void Keep() {
    files.clear();
    folder.clear();
  }
  ~SScratch() {
    for (const std::string& file : files) std::remove(file.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
};

// Parses one document into the output name; true when it was converted.
bool ParseDocument(SGorlanRun& run, const std::string& shownName, const std::string& source,
                   const std::string& output) {
  CKmlConverter& converter = *run.converter;
  converter.outputName = output;
  converter.ClearFailure();
  run.errors->Clear();
  HRESULT hr = run.reader->parseURL(source.c_str());
  if (hr == S_OK) {
    for (const CConvSkipped::SEntry& skipped : converter.Skipped().Entries())
      ConvReportWarning(shownName, CConvSkipped::Phrase(skipped));
    return true;
  }
  if (hr == kParseResultCode) {
    std::printf("\nParse\tresult code: %08x\n\n", static_cast<unsigned>(hr));
    // Only a person at a terminal can answer; nothing waits on a pipe.
    if (::isatty(STDIN_FILENO)) {
      std::printf("\nHit any key to end\n");
      std::fflush(stdout);
      std::getchar();
    }
  }
  ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
  if (converter.HasFailure()) {
    const SConvFailure& failure = converter.Failure();
    const std::string& file = failure.file.empty() || failure.file == source ? shownName : failure.file;
    ConvReportError(file, failure.line, failure.message);
  } else if (run.errors->HasError()) {
    ConvReportError(shownName, run.errors->Error().line, run.errors->Error().message);
  } else {
    char message[64];
    std::snprintf(message, sizeof message, "the document was not converted (code %08x)", static_cast<unsigned>(hr));
    ConvReportError(shownName, 0, message);
  }
  return false;
}

// A model archive: extracted into a folder of its own next to it, and its
// COLLADA model converted by Pradix.
bool ConvertModelArchive(SGorlanRun& run, const std::string& path, const std::string& source) {
  // The folder is named after the archive, next to it (in the current folder for a URL).
  std::string location = ConvIsWebUrl(path) ? LastSegment(path) : path;
  size_t slash = location.find_last_of("/\\");
  std::string directory = slash == std::string::npos ? std::string() : location.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? location : location.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  std::string folder = directory + base;
  // A conversion that fails takes back what it wrote: the files it
  // extracted, the scene Pradix began, and the folder when it made it.
  // What a folder that was there already held stays.
  SScratch made;
  const bool madeFolder = ::mkdir(folder.c_str(), 0755) == 0;
  if (!madeFolder && errno != EEXIST) {
    ConvReportError(path, 0, "cannot make the folder '" + folder + "': " + std::strerror(errno));
    return false;
  }
  if (madeFolder) made.folder = folder;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    ConvReportError(path, 0, "'" + folder + "' is not a folder; the archive is not extracted");
    return false;
  }
  folder += "/";
  SKmzExtraction extraction = KmzExtractAll(source, folder);
  made.files = extraction.files;
  if (!extraction.ok) {
    ConvReportError(path, 0, extraction.message);
    return false;
  }
  std::string model = folder + base + ".dae";
  if (!ConvIsRegularFile(model)) {
    // The model is not named after the archive: take the archive's only
    // COLLADA file, if it has exactly one.
    std::vector<std::string> models;
    for (const std::string& file : extraction.files)
      if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dae") == 0) models.push_back(file);
    if (models.size() != 1) {
      ConvReportError(path, 0, "the archive holds no COLLADA model '" + base + ".dae'");
      return false;
    }
    model = models[0];
  }

  const std::string scene = ConvOutputName(model, ".dae");
  if (!ConvIsRegularFile(scene)) made.files.push_back(scene);
  std::string pradix = ZorvInstallFolder() + "Pradix";
  std::printf("CMD: {\"%s\" %s \"%s\"}\n", pradix.c_str(), run.optionsText.c_str(), model.c_str());
  std::fflush(stdout);
  std::vector<std::string> arguments{pradix};
  arguments.insert(arguments.end(), run.optionArguments.begin(), run.optionArguments.end());
  arguments.push_back(model);
  ZorvProcess process;
  if (!ZorvCreateProcess(pradix, arguments, {}, &process)) {
    ConvReportError(path, 0, "cannot start Pradix '" + pradix + "'");
    return false;
  }
  if (ZorvWaitForProcess(process, kPradixWaitMs) != WAIT_OBJECT_0) {
    ZorvTerminateProcess(process, 1);
    ConvReportError(path, 0, "Pradix did not finish in time and was stopped");
    return false;
  }
  DWORD code = 0;
  ZorvGetExitCodeProcess(process, &code);
  if (code != 0) {
    ConvReportError(path, 0, "Pradix could not convert '" + model + "' (exit code " + std::to_string(code) + ")");
    return false;
  }
  // Pradix writes the model's scene next to it; without one nothing was converted.
  if (!ConvIsRegularFile(scene)) {
    ConvReportError(path, 0, "Pradix wrote no scene for '" + model + "'");
    return false;
  }
  made.Keep();
  return true;
}

// Converts one input; true when it was converted.
bool ConvertFile(SGorlanRun& run, const std::string& path, bool warn) {
  CKmlConverter& converter = *run.converter;
  // "CITY.KMZ" is as much an archive as "city.kmz".
  bool archive = ConvContainsNoCase(path, ".kmz");
  SScratch scratch;

  // An http(s) input is fetched into a private temporary file first.
  std::string source = path;
  if (ConvIsWebUrl(path)) {
    UrlFetchResult download = FetchUrlToTempFile(path, archive ? ".kmz" : ".kml");
    if (!download.ok()) {
      ConvReportError(path, 0, "cannot fetch the document: " + download.message);
      return false;
    }
    source = download.path;
    scratch.files.push_back(source);
  }

  long entries = 0;
  if (archive) {
    entries = KmzCountEntries(source);
    if (entries < 0) {
      std::printf("Cannot open\t%s or %s.zip\n", path.c_str(), path.c_str());
      // An archive that does not open is read as a document only when it
      // is one (XML text); zip bytes would only give a confusing XML error.
      if (!LooksLikeXml(source)) {
        ConvReportError(path, 0, "not a readable KMZ archive");
        return false;
      }
      entries = 0;
    }
  }
  if (entries >= 2) return ConvertModelArchive(run, path, source);

  std::string output = GorlanOutputName(path, archive && entries == 1);
  std::string document = source;
  std::string shownName = path;
  if (entries == 1) {
    // The one document of the archive is extracted into a private folder of
    // its own, never into the user's folders.
    std::string base = ZorvPrivateTempFolder();
    if (base.empty()) {
      ConvReportError(path, 0, "no private temporary folder can be made");
      return false;
    }
    std::string pattern = base + "kmz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      ConvReportError(path, 0, std::string("cannot make a temporary folder: ") + std::strerror(errno));
      return false;
    }
    scratch.folder = pattern;
    SKmzExtraction extraction = KmzExtractAll(source, pattern + "/");
    scratch.files.insert(scratch.files.end(), extraction.files.begin(), extraction.files.end());
    if (!extraction.ok) {
      ConvReportError(path, 0, extraction.message);
      return false;
    }
    if (extraction.files.empty()) {
      ConvReportError(path, 0, "the archive holds no document that can be extracted");
      return false;
    }
    document = extraction.files[0];
    shownName = path + "/" + LastSegment(document);
  }

  if (warn && converter.options.smoothing && ConvInputSize(document) > kLargeInput && ::isatty(STDIN_FILENO)) {
    std::printf("This file may take a long time to smooth & optimize.\nAre you sure you want to do this? (y/n):");
    std::fflush(stdout);
    int answer = std::getchar();
    if (answer == 'n' || answer == 'N') converter.options.smoothing = false;
  }
  if (ConvSameFile(output, path) || ConvSameFile(output, document)) {
    ConvReportError(path, 0, "the output file '" + output + "' is the input file; it is not overwritten");
    return false;
  }
  if (!ParseDocument(run, shownName, document, output)) return false;
  if (converter.options.gzipOutput && ConvIsRegularFile(output)) {
    std::string problem = GorlanGzipInPlace(output);
    if (!problem.empty()) {
      ConvReportError(output, 0, problem);
      return false;
    }
  }
  return true;
}

void ConvertPattern(SGorlanRun& run, const std::string& pattern) {
  glob_t found{};
  int result = ::glob(pattern.c_str(), 0, nullptr, &found);
  size_t converted = 0;
  if (result == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      std::string path = found.gl_pathv[i];
      if (!ConvIsRegularFile(path)) continue;
      ++converted;
      if (!ConvertFile(run, path, true)) ++run.failures;
    }
  }
  ::globfree(&found);
  if (converted == 0) std::printf("No\tmatching files found\n");
}

}  // namespace

std::string GorlanOutputName(const std::string& input, bool archive) {
  return ConvOutputName(input, archive ? ".kmz" : ".kml", true);
}

std::string GorlanGzipInPlace(const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return std::string("cannot read the output for compression: ") + std::strerror(errno);
  // A new file of its own beside the output, so that no other file is touched.
  std::string temporary = file + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    std::fclose(in);
    return std::string("cannot make the compressed file: ") + std::strerror(errno);
  }
  gzFile out = gzdopen(fd, "wb");
  if (!out) {
    ::close(fd);
    ::unlink(temporary.c_str());
    std::fclose(in);
    return "cannot make the compressed file";
  }
  bool ok = true;
  std::vector<char> block(16384);
  size_t got;
  while (ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0)
    ok = gzwrite(out, block.data(), static_cast<unsigned>(got)) == static_cast<int>(got);
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (gzclose(out) != Z_OK) ok = false;
  struct stat info {};
  if (ok && ::stat(file.c_str(), &info) == 0) ::chmod(temporary.c_str(), info.st_mode & 07777);
  if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return "cannot write the compressed file";
  }
  return std::string();
}

int GorlanMain(int argc, char** argv) {
  std::printf("Gorlan Version %s\n", kVersion);
  if (argc < 2) {
    PrintUsage();
    return 0;
  }

  SGorlanRun run;
  HRESULT hr = CreateSAXXMLReader(&run.reader);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    return hr;
  }
  run.converter = new CKmlConverter;
  hr = run.reader->putContentHandler(run.converter);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    delete run.converter;
    run.reader->Release();
    return hr;
  }
  // The error handler keeps the reason of a failed parse for the message.
  run.errors = new CSaxErrorLog;
  hr = run.reader->putErrorHandler(run.errors);
  if (!Succeeded(hr)) {
    ConvTrace("\nError %08lx\n\n", static_cast<unsigned long>(static_cast<DWORD>(hr)));
    run.reader->putContentHandler(nullptr);
    delete run.errors;
    run.reader->Release();
    return hr;
  }

  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (ConvIsOption(argv[i])) {
      ConvReadOption(argv[i], run.converter->options, false);
      // Every option argument is handed on to Pradix, whatever its letters.
      run.optionArguments.emplace_back(argv[i]);
      run.optionsText += argv[i];
      run.optionsText += " ";
    } else {
      positional.emplace_back(argv[i]);
    }
  }

  if (positional.empty()) {
    PrintUsage();
    run.failures = 1;
  } else if (positional[0].find_first_of("*%") != std::string::npos) {
    ConvertPattern(run, positional[0]);
  } else {
    // A second positional argument is accepted; the output always lands
    // next to the input.
    if (!ConvertFile(run, positional[0], true)) ++run.failures;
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
