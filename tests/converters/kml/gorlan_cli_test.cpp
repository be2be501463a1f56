/*
 * Runs the Gorlan program in temporary folders and judges it by what a user would see: exit code,
 * console text and the exact list of files left behind. Documents and one-document archives become
 * an X3D file beside the input, while an archive with a COLLADA model is extracted into a folder
 * of its own name and handed to Pradix. Comparing whole listings catches leftovers as well as
 * missing files. A few tests call the naming and archive functions directly, where the cases are
 * too fine to need a whole run.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>

#include "converters/kml/gorlan_driver.h"
#include "converters/kml/kmz_archive.h"
#include "tests/converters/collada/one_document_server.h"
#include "tests/converters/kml/kml_test_support.h"

namespace {

using namespace kml_test;

// KML colours run alpha, blue, green, red. So 7f0000ff is pure red with an alpha of 127 / 255, and
// the converter is expected to write a transparency of 1 - 127 / 255 = 0.501961.
std::string RedSquare() { return Kml(Style("red", "7f0000ff") + Polygon("red", Square())); }

// A COLLADA document with one triangle.
std::string Triangle() {
  return "<?xml version='1.0' encoding='utf-8'?>\n"
         "<COLLADA xmlns='http://www.collada.org/2005/11/COLLADASchema' version='1.4.1'>"
         "<asset><unit meter='1'/></asset>"
         "<library_materials><material id='m' name='m'><instance_effect url='#fx'/></material></library_materials>"
         "<library_effects><effect id='fx' name='fx'><profile_COMMON><technique sid='t'><lambert>"
         "<diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
         "</library_effects>"
         "<library_geometries><geometry id='g'><mesh><source id='g-positions'><float_array "
         "id='g-positions-array'>0 0 0 1 0 0 0 1 0</float_array></source><vertices id='g-vertices'><input "
         "semantic='POSITION' source='#g-positions'/></vertices><triangles material='m'><input semantic='VERTEX' "
         "source='#g-vertices' offset='0'/><p>0 0 0 1 0 0 2 0 0</p></triangles></mesh></geometry></library_geometries>"
         "<library_visual_scenes><visual_scene id='s'><node id='n'><instance_geometry url='#g'/></node>"
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url='#s'/></scene></COLLADA>\n";
}

TEST(GorlanCommandLine, WithoutArgumentsPrintsTheBannerAndUsage) {
  TempDir dir;
  ProcessResult run = Gorlan({}, dir.path);
  EXPECT_EQ(run.exitCode, 0);
  // rfind with a start of 0 can match only at the beginning, so a result of 0 means that the
  // output starts with this text.
  EXPECT_EQ(run.out.rfind("Gorlan Version 1.00\n\nUsage: Gorlan [options] <inputfile or url> <output file name>\n", 0),
            0u);
  EXPECT_NE(run.out.find("\n-a  : set crease angle (default is 60.0)\n-z  : gzip output\n\n"), std::string::npos);
  // The usage text leaves '-sm' out, although the program accepts it, as the model archive test
  // does.
  EXPECT_EQ(run.out.find("-sm"), std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - 30), " gorlan -sv -sn -sb model.kmz\n");
}

// The known extension is replaced wherever its letters stand, so 'Scene.kmlx' becomes
// 'Scene.x3dx'. A name without it, or one that is nothing but the extension, gets '.x3d' added,
// which keeps the output from ever being the input. A local path keeps its folder, while a URL
// keeps only its last part.
TEST(GorlanCommandLine, DerivesTheOutputName) {
  struct Case {
    const char* input;
    bool archive;
    const char* output;
  } cases[] = {
      {"scene.kml", false, "scene.x3d"},
      {"dir/scene.kml", false, "dir/scene.x3d"},
      {"house.kmz", true, "house.x3d"},
      {"Scene.KML", false, "Scene.x3d"},  // any letter case, as the studio expects
      {"HOUSE.Kmz", true, "HOUSE.x3d"},
      {"Scene.kmlx", false, "Scene.x3dx"},
      {"notes.txt", false, "notes.txt.x3d"},  // never the input's own name
      {".kml", false, ".kml.x3d"},
      {"http://example.com/maps/city.kml", false, "city.x3d"},
  };
  for (const Case& c : cases) EXPECT_EQ(GorlanOutputName(c.input, c.archive), c.output) << c.input;
}

TEST(GorlanCommandLine, ConvertsADocumentPlainAndCompressedUnderTheSameName) {
  for (bool gzip : {false, true}) {
    TempDir dir;
    WriteFile(dir.path / "scene.kml", RedSquare());
    // The second name is accepted but not used: the output is named after the input, and '-z' does
    // not change that name either.
    std::vector<std::string> arguments{"scene.kml", "ignored.x3d"};
    if (gzip) arguments.insert(arguments.begin(), "-z");
    ProcessResult run = Gorlan(arguments, dir.path);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The listing is compared whole, so a stray temporary file would fail the test just as a
    // missing output would.
    EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"scene.kml", "scene.x3d"}));
    std::string x3d = ReadFile(dir.path / "scene.x3d");
    if (gzip) {
      // The two bytes that begin a gzip stream. The next check has gzip itself test the whole
      // file.
      EXPECT_EQ(x3d.substr(0, 2), "\x1f\x8b");
      EXPECT_EQ(Execute("/bin/gzip", {"-t", "scene.x3d"}, dir.path).exitCode, 0);
    } else {
      EXPECT_NE(x3d.find("diffuseColor='1.000000 0.000000 0.000000' transparency='0.501961'"), std::string::npos);
      EXPECT_TRUE(ValidX3D(dir.path / "scene.x3d"));
    }
  }
}

TEST(GorlanCommandLine, ConvertsAOneDocumentArchiveWithoutTouchingTheUsersFiles) {
  TempDir dir;
  MakeKmz(dir.path / "city.kmz", {{"doc.kml", RedSquare()}});
  // A doc.kml of the user's own stays as it is.
  WriteFile(dir.path / "doc.kml", "mine");
  ProcessResult run = Gorlan({"city.kmz"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The archive's document has the same name as the user's file. It must neither replace that file
  // nor stay behind under another name.
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"city.kmz", "city.x3d", "doc.kml"}));
  EXPECT_EQ(ReadFile(dir.path / "doc.kml"), "mine");
  EXPECT_TRUE(ValidX3D(dir.path / "city.x3d"));
}

TEST(GorlanCommandLine, UpperCaseNamesAreArchivesAndDocumentsToo) {
  TempDir dir;
  MakeKmz(dir.path / "CITY.KMZ", {{"doc.kml", RedSquare()}});
  WriteFile(dir.path / "TOWN.KML", RedSquare());
  ProcessResult run = Gorlan({"CITY.KMZ"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  run = Gorlan({"TOWN.KML"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Only the extension is replaced, so the upper case of the base name survives in the output.
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"CITY.KMZ", "CITY.x3d", "TOWN.KML", "TOWN.x3d"}));
  EXPECT_TRUE(ValidX3D(dir.path / "CITY.x3d"));
}

TEST(GorlanCommandLine, ModelArchiveIsExtractedIntoItsFolderAndConvertedByPradix) {
  TempDir dir;
  MakeKmz(dir.path / "house.kmz", {{"doc.kml", Kml("")}, {"models/house.dae", Triangle()}, {"tex.jpg", "jpeg"}});
  // Options may stand on either side of the input. Both must reach the command line of Pradix in
  // the order given, which the CMD line below shows.
  ProcessResult run = Gorlan({"-sm", "house.kmz", "-a30"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("CMD: {\"" + std::string(ZORV_STAGE_DIR) + "/kml/Pradix\" -sm -a30  \"house/house.dae\"}\n"),
            std::string::npos)
      << run.out;
  // Entries lose their own folders: 'models/house.dae' lands directly in 'house', next to the
  // texture and the converted scene.
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"house", "house.kmz", "house/doc.kml", "house/house.dae",
                                                         "house/house.x3d", "house/tex.jpg"}));
  EXPECT_TRUE(ValidX3D(dir.path / "house" / "house.x3d"));
  // The 30 degrees given to Gorlan arrive in the scene as 0.523599 radians, which proves that
  // Pradix received the option.
  EXPECT_NE(ReadFile(dir.path / "house" / "house.x3d").find("creaseAngle='0.523599'"), std::string::npos);
}

TEST(GorlanCommandLine, HostileEntryNamesNeverWriteOutsideTheFolder) {
  TempDir dir;
  // The program runs one level below the temporary folder, so a file written through '../' would
  // still land inside it and show up in the listing.
  fs::create_directories(dir.path / "work");
  MakeKmz(dir.path / "work" / "evil.kmz", {{"../escape.txt", "x"},
                                           {"/tmp/zorv_kml_absolute.txt", "x"},
                                           {"C:\\drive.txt", "x"},
                                           {"link.dae", "/etc/passwd", true},
                                           {"evil.dae", Triangle()}});
  ProcessResult run = Gorlan({"evil.kmz"}, dir.path / "work");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // One warning for each refused entry: the parent path, the absolute path, the drive path and the
  // link. The refusals do not fail the run, because evil.dae can still be converted.
  EXPECT_EQ(Count(run.err, "Warning: evil.kmz: the entry '"), 4) << run.err;
  // This path lies outside the temporary folder, where the listing below would not see it.
  EXPECT_FALSE(fs::exists("/tmp/zorv_kml_absolute.txt"));
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"work", "work/evil", "work/evil.kmz", "work/evil/evil.dae",
                                                         "work/evil/evil.x3d"}));
}

TEST(GorlanCommandLine, ExistingFilesInTheModelFolderAreNotOverwritten) {
  TempDir dir;
  fs::create_directories(dir.path / "house");
  WriteFile(dir.path / "house" / "notes.txt", "mine");
  // The link points to a file that does not exist. Writing through it would create outside.dae,
  // and the last check makes sure that this has not happened.
  fs::create_symlink(dir.path / "outside.dae", dir.path / "house" / "house.dae");
  MakeKmz(dir.path / "house.kmz", {{"notes.txt", "theirs"}, {"house.dae", Triangle()}});
  ProcessResult run = Gorlan({"house.kmz"}, dir.path);
  EXPECT_NE(run.err.find("is not overwritten"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir.path / "house" / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir.path / "outside.dae"));
}

// Each case must end with exit code 1, an error that names the input, and no output file or
// folder. A run that waited for a key would be killed when its 30 seconds are over and reported as
// timed out.
TEST(GorlanCommandLine, BadInputIsAnErrorAndNeverWaitsOnInput) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message = "";
  } cases[] = {
      {"malformed KML", "bad.kml", [](const fs::path& p) { WriteFile(p, "<kml><Document><Style id='s'>"); }},
      {"corrupt zip", "bad.kmz", [](const fs::path& p) { WriteFile(p, "PK\x03\x04 this is no archive"); },
       "Error: bad.kmz: not a readable KMZ archive\n"},
      {"network links only", "bad.kml",
       [](const fs::path& p) { WriteFile(p, Kml("<NetworkLink><Link><href>a.kml</href></Link></NetworkLink>")); },
       "Error: bad.kml: nothing to convert (the document holds no Polygon, LineString or Point)\n"},
      {"model without a scene", "bad.kmz",
       [](const fs::path& p) {
         MakeKmz(p, {{"doc.kml", Kml("")},
                     {"bad.dae", "<COLLADA><library_geometries><geometry id='g'><mesh><polylist/></mesh></geometry>"
                                 "</library_geometries></COLLADA>"}});
       },
       "Error: bad.kmz: Pradix could not convert"},
      {"damaged entry", "bad.kmz",
       [](const fs::path& p) {
         MakeKmz(p, {{"doc.kml", RedSquare()}});
         std::string bytes = ReadFile(p);
         // A local zip header takes 30 bytes and the name 'doc.kml' 7 more, so the data starts at
         // byte 37 and byte 40 lies within it.
         bytes[40] ^= 0x55;  // inside the compressed data
         WriteFile(p, bytes);
       }},
      {"missing file", "absent.kml", [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path / c.name);
    ProcessResult run = Gorlan({c.name}, dir.path, 30);
    EXPECT_FALSE(run.timedOut) << c.what;
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(std::string("Error: ") + c.name), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
    EXPECT_FALSE(fs::exists(dir.path / "bad.x3d")) << c.what;
    EXPECT_FALSE(fs::exists(dir.path / "doc.kml")) << c.what;
    // A model archive that failed leaves no folder behind.
    EXPECT_FALSE(fs::exists(dir.path / "bad")) << c.what;
  }
}

// A failed run must leave the folder as it was. Each archive is tried twice: without a folder of
// its name, which must then not remain, and with one holding the user's files, which must stay
// while the extracted files go.
TEST(GorlanCommandLine, AFailedModelArchiveTakesBackWhatItExtracted) {
  const std::string broken = "<COLLADA><library_geometries><geometry id='g'>";
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* message;
  } cases[] = {
      {"broken COLLADA file", {{"doc.kml", Kml("")}, {"bad.dae", broken}, {"tex.jpg", "jpeg"}},
       "Error: bad.kmz: Pradix could not convert"},
      {"no model", {{"doc.kml", Kml("")}, {"tex.jpg", "jpeg"}}, "Error: bad.kmz: the archive holds no COLLADA model"},
      {"damaged entry after the first", {{"doc.kml", Kml("")}, {"bad.dae", Triangle()}}, "Error: bad.kmz: the entry"},
  };
  for (const Case& c : cases) {
    for (bool folderThere : {false, true}) {
      TempDir dir;
      MakeKmz(dir.path / "bad.kmz", c.entries);
      if (std::string(c.what).find("damaged") != std::string::npos) {
        std::string bytes = ReadFile(dir.path / "bad.kmz");
        // The search starts at 4 to pass over the signature at the very beginning and find the
        // header of the second entry. With 30 header bytes and the 7 of 'bad.dae', offset 40 is
        // again inside the data.
        size_t second = bytes.find("PK\x03\x04", 4);
        ASSERT_NE(second, std::string::npos);
        bytes[second + 40] ^= 0x55;  // inside the second entry's compressed data
        WriteFile(dir.path / "bad.kmz", bytes);
      }
      std::vector<std::string> before{"bad.kmz"};
      if (folderThere) {
        // A folder of the user's, with a file of the same name as an entry.
        fs::create_directories(dir.path / "bad");
        WriteFile(dir.path / "bad" / "notes.txt", "mine");
        WriteFile(dir.path / "bad" / "tex.jpg", "my picture");
        before = {"bad", "bad.kmz", "bad/notes.txt", "bad/tex.jpg"};
      }
      ProcessResult run = Gorlan({"bad.kmz"}, dir.path, 30);
      EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
      // The listing is the same as before the run, so the clean-up removed what was extracted and
      // nothing more.
      EXPECT_EQ(Listing(dir.path), before) << c.what << " " << folderThere;
      // The archive of most cases holds a tex.jpg too. The user's file of that name must be
      // neither overwritten by the extraction nor deleted by the clean-up.
      if (folderThere) EXPECT_EQ(ReadFile(dir.path / "bad" / "tex.jpg"), "my picture");
    }
  }
}

TEST(GorlanCommandLine, ExtractionStopsPast512MiB) {
  // About 1 MB holding 1 GiB of zeros beside a doc.kml, as a model archive;
  // Gorlan runs under a file-size limit of 768 MiB.
  TempDir dir;
  MakeZeroKmz(dir.path / "zb.kmz", "zeros.bin", 1ull << 30);
  // Confirms that the archive itself is small, so a size check on the input file alone could not
  // stop it.
  ASSERT_LT(fs::file_size(dir.path / "zb.kmz"), 8u << 20);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit bounded = saved;
  // The soft limit may not exceed the hard one, hence the minimum. 768 MiB lies above the 512 MiB
  // at which Gorlan has to stop by itself, and below the 1 GiB that the entry would fill.
  bounded.rlim_cur = std::min<rlim_t>(saved.rlim_max, rlim_t(768) << 20);
  // A child process inherits the limit, so it is set here in the test process and put back right
  // after the run, before it can affect other tests.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bounded), 0);
  ProcessResult run = Gorlan({"zb.kmz"}, dir.path, 60);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("Error: zb.kmz: the archive expands past 512 MiB\n"), std::string::npos) << run.err;
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"zb.kmz"}));

  // The bound counts all entries together, also of a one-document archive.
  TempDir small;
  MakeKmz(small.path / "two.kmz", {{"a.txt", std::string(3000, 'a')}, {"b.txt", std::string(3000, 'b')}});
  fs::create_directories(small.path / "out");
  // The limit is 5000 bytes: a.txt fits with 3000, but b.txt would bring the total to 6000. The
  // function stops there and leaves a.txt in place, listed in files, so removing it is up to the
  // caller.
  SKmzExtraction extraction = KmzExtractAll((small.path / "two.kmz").string(), (small.path / "out/").string(), 5000);
  EXPECT_FALSE(extraction.ok);
  EXPECT_EQ(extraction.message, "the archive expands past 5000 bytes");
  EXPECT_EQ(extraction.files, (std::vector<std::string>{(small.path / "out/a.txt").string()}));
  EXPECT_EQ(Listing(small.path / "out"), (std::vector<std::string>{"a.txt"}));
}

TEST(GorlanCommandLine, APradixThatCannotStartIsReported) {
  TempDir dir;
  // A copy of Gorlan with no Pradix beside it.
  fs::copy_file(kGorlan, dir.path / "Gorlan");
  MakeKmz(dir.path / "house.kmz", {{"doc.kml", Kml("")}, {"house.dae", Triangle()}});
  // Run through Execute because the copied program is needed: Gorlan looks for Pradix in its own
  // folder, and here there is none. The message differs from the one for a model that Pradix could
  // not convert.
  ProcessResult run = Execute((dir.path / "Gorlan").string(), {"house.kmz"}, dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Error: house.kmz: cannot start Pradix"), std::string::npos) << run.err;
}

TEST(GorlanCommandLine, FetchesDocumentsAndArchivesFromHttpIntoTheCurrentFolder) {
  TempDir source;
  MakeKmz(source.path / "city.kmz", {{"doc.kml", RedSquare()}});
  for (const auto& [path, body] : {std::pair<std::string, std::string>{"/maps/city.kml", RedSquare()},
                                   {"/maps/city.kmz", ReadFile(source.path / "city.kmz")}}) {
    // The server and the folder are new in each round, so the listing shows only what this one
    // download left behind.
    OneDocumentServer server(path, body);
    TempDir dir;
    ProcessResult run = Gorlan({server.Url(path)}, dir.path);
    EXPECT_EQ(run.exitCode, 0) << path << "\n" << run.err;
    // The scene is the only file, so the downloaded document or archive does not remain in the
    // current folder.
    EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"city.x3d"}) << path;
    EXPECT_TRUE(ValidX3D(dir.path / "city.x3d")) << path;
  }
  OneDocumentServer server("/maps/city.kml", RedSquare());
  TempDir dir;
  // The server knows only city.kml, so this request fails. The error has to name the full URL, not
  // just its last part.
  ProcessResult run = Gorlan({server.Url("/maps/gone.kml")}, dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("Error: " + server.Url("/maps/gone.kml") + ": ", 0), 0u) << run.err;
}

// The function returns the reason for a refusal, or an empty text for a name that may be used.
// Backslashes count as separators and a drive letter is refused. Dots matter only as a whole '..'
// part, so 'a..b.kml' and '...' pass.
TEST(KmzArchive, RefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"../a.kml", "a/../../b", "..\\b", "/etc/x", "\\x", "C:x", ""})
    EXPECT_FALSE(KmzRefusedName(name).empty()) << name;
  for (const char* name : {"doc.kml", "models/house.dae", "a..b.kml", "...", "files\\tex.jpg"})
    EXPECT_TRUE(KmzRefusedName(name).empty()) << name;
}

}  // namespace
