// The export driver: prepares the scene, writes the head and the scene into
// a temporary file beside the target, turns it into the final file (XML by
// compaction, the classic encodings by prefixing the header), compresses it
// when asked and reports the collected errors and warnings in one box.
//
// Files are never left half written: the temporary file is made exclusively
// with a unique name beside the target, the final text goes into a second
// such file that is renamed over the target at the end, and every failure
// removes what was made and counts as an error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/export_passes.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// Without an application object this counts as interactive. In batch mode the output carries no
// world title and no time, date or source metadata.
bool InAutomationMode() {
  CStudioApp* app = CStudioApp::Get();
  return app && app->m_bBatch;
}

// A new file beside the path, named path + tag + six random characters,
// created exclusively (mode 0644 less the umask) and open for writing.
FILE* CreateFileBeside(const CString& path, const char* tag, CString& created) {
  // mkstemp overwrites the six X characters in place, so the string must be writable and holds the
  // real name afterwards. Staying in the target's folder lets a later rename replace the target
  // without copying.
  std::string pattern = std::string(path.GetString()) + tag + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // The umask can only be read by setting it, so it is set to 0 and put back at once. mkstemp
  // creates the file with mode 0600, which fchmod widens: a umask of 022 gives 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  created = pattern.c_str();
  return file;
}

// Name and value pairs of a list that holds them one after the other.
template <class F>
void ForEachPair(const CStringList& list, F f) {
  // In a list of odd length the last name gets an empty value.
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CString name = list.GetNext(pos);
    CString value = pos ? list.GetNext(pos) : CString();
    f(name, value);
  }
}

CString XmlText(const CString& text) { return EscapeXml(ToXmlCharacters(text)); }

// A classic META text between double quotes.
CString ClassicQuoted(const CString& text) {
  CString out = text;
  out.Replace("\r\n", "\n");
  // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
  // before a quote would be doubled too and the quote would end the text early.
  out.Replace("\\", "\\\\");
  out.Replace("\"", "\\\"");
  return out;
}

// A classic COMPONENT word: blanks, controls, quotes and colons cannot stand in it.
CString ClassicWord(const CString& text) {
  std::string out;
  // The unsigned type matters: the bytes of UTF-8 characters lie above 127 and pass the test,
  // while as signed values they would be negative and dropped. "My Part:2" becomes "MyPart2". The
  // result can be empty, and the caller then writes no COMPONENT line.
  for (unsigned char c : text.str())
    if (c > 32 && c != '"' && c != ':' && c != '#') out += char(c);
  return CString(out);
}

// Only collects the message and counts the error; the box is shown by finish, so this has to be
// called before it.
void ReportFailure(CSceneWriter& writer, const CString& path) {
  writer.m_strMessages += "Error: The file " + path + " could not be written\r\n\r\n";
  ++writer.m_nErrorCount;
}

}  // namespace

// ---------------------------------------------------------------- post-processing

bool CSceneWriter::CompactXmlFile(const char* finalPath, const char* tempPath) {
  std::ifstream in(tempPath, std::ios::binary);
  FILE* out = in ? std::fopen(finalPath, "w") : nullptr;
  bool ok = out != nullptr;
  if (out) {
    // One line is held back in pending, because only the next line tells whether it is complete. A
    // lone closing piece is glued on without a blank: "size='1", "'" and "/>" come out as
    // "size='1'/>". The line's indentation is kept; the trimmed copy serves for comparing and for
    // gluing.
    std::string line, pending;
    bool havePending = false, joining = false;
    auto trimmed = [](const std::string& s) {
      size_t a = s.find_first_not_of(" \t\r");
      if (a == std::string::npos) return std::string();
      size_t b = s.find_last_not_of(" \t\r");
      return s.substr(a, b - a + 1);
    };
    auto rtrim = [](std::string s) {
      size_t b = s.find_last_not_of(" \t\r");
      s.erase(b == std::string::npos ? 0 : b + 1);
      return s;
    };
    auto flush = [&] {
      if (havePending) std::fprintf(out, "%s\n", pending.c_str());
      havePending = false;
      pending.clear();
    };
    while (std::getline(in, line)) {
      std::string t = trimmed(line);
      if (!joining) {
        // These two elements are joined up to their closing line, with a blank before each further
        // piece: "<field", "name='a'" and "/>" become "<field name='a'/>". The start is recognised
        // only when it stands alone on its line.
        if (t == "<connect" || t == "<field") {
          flush();
          pending = rtrim(line);
          havePending = true;
          joining = true;
        } else if (havePending && (t == ">" || t == "'" || t == "/>")) {
          pending += t;
        } else {
          flush();
          pending = rtrim(line);
          havePending = true;
        }
      } else if (t == ">" || t == "/>") {
        pending += t;
        flush();
        joining = false;
      } else {
        pending += " " + t;
      }
    }
    flush();
    // Both checks are needed: buffered text may reach the disk only at fclose, so a full disk can
    // first show there.
    if (std::ferror(out)) ok = false;
    if (std::fclose(out) != 0) ok = false;
  }
  in.close();
  // The temporary file goes on failure too, so the caller has only the stage file left to remove.
  std::remove(tempPath);
  return ok;
}

bool CSceneWriter::WriteClassicFile(CVrmlDoc* document, const char* finalPath, const char* tempPath,
                                    const CStringList& studioList) {
  CSceneWriter& writer = *this;
  int componentFlags = document && m_pExportRoot ? document->GetSceneComponentFlags(m_pExportRoot) : 0;
  FILE* out = std::fopen(finalPath, "w");
  bool ok = out != nullptr;
  if (out) {
    // The VRML 2.0 header knows no PROFILE, COMPONENT or META statements, so the document's lists
    // and the studio's metadata are written for the X3D node set only.
    if (!writer.m_bX3dNodeSet) {
      std::fputs("#VRML V2.0 utf8\n", out);
    } else {
      std::fputs("#X3D V3.0 utf8\n", out);
      std::fputs("PROFILE Immersive\n", out);
      bool hanim = componentFlags & 2;
      bool nurbs = (componentFlags & 4) && document && document->m_Export.m_nNurbsSurfaceMode == 0;
      if (hanim) std::fputs("COMPONENT H-Anim:1\n", out);
      if (nurbs) std::fputs("COMPONENT NURBS:1\n", out);
      if (document)
        ForEachPair(document->m_ComponentLevels, [&](const CString& name, const CString& level) {
          if (name.IsEmpty() && level.IsEmpty()) return;
          if ((hanim && name == "H-Anim") || (nurbs && name == "NURBS")) return;
          CString n = ClassicWord(name), l = ClassicWord(level);
          if (!n.IsEmpty() && !l.IsEmpty()) std::fprintf(out, "COMPONENT %s:%s\n", n.GetString(), l.GetString());
        });
      auto meta = [&](const CString& name, const CString& value) {
        if (name.IsEmpty() && value.IsEmpty()) return;
        std::fprintf(out, "META \"%s\" \"%s\"\n", ClassicQuoted(name).GetString(), ClassicQuoted(value).GetString());
      };
      if (document) ForEachPair(document->m_HeaderMetadata, meta);
      ForEachPair(studioList, meta);
    }
    if (!writer.m_bNoWorldInfo && document) {
      // ExportScene has closed the writer's stream by now, so the writer is pointed at this file
      // while it writes WorldInfo at indentation 0. Stream and indentation are put back
      // afterwards, and MakeIndent has to follow each change of the indentation.
      FILE* saved = writer.m_pOut;
      int savedIndent = writer.m_nIndentation;
      writer.m_pOut = out;
      writer.m_nIndentation = 0;
      writer.MakeIndent();
      document->WriteWorldInfo(&writer);
      writer.m_pOut = saved;
      writer.m_nIndentation = savedIndent;
      writer.MakeIndent();
    }
    // Bit i of the mask stands for entry i of kEventUtilityTypes: a mask of 5 appends the files of
    // entries 0 and 2. They go in before the scene text.
    if (!writer.m_bX3dNodeSet)
      for (int i = 0; i < 6; ++i)
        if (writer.m_nEventUtilityMask & (1 << i))
          AppendSupportFile((CString(kEventUtilityTypes[i]) + ".wrl").GetString(), out);
    if (!AppendTextFile(tempPath, out)) ok = false;
    if (std::ferror(out)) ok = false;
    if (std::fclose(out) != 0) ok = false;
  }
  std::remove(tempPath);
  return ok;
}

// ---------------------------------------------------------------- the driver

void CVrmlDoc::WriteWorldInfo(CSceneWriter* writer) {
  writer->WriteNodeBegin("WorldInfo", nullptr, nullptr);
  CString title = m_strWorldTitle;
  // The fallback is the document's file name up to its first dot, so "room.v2.x3d" gives "room"; a
  // path without a folder or a dot gives "Untitled".
  if (title.IsEmpty()) GetTitleBase(title);
  title = MakeTitleText(title);
  if (!title.IsEmpty() && !InAutomationMode()) writer->WriteStringFieldText("title", title, false);
  CString address = "http://www.ostrela.com/zorv";
  if (CStudioApp* app = CStudioApp::Get()) address = app->GetSettingString("Config", "WebAddress", address);
  CString info = "This Web3D World was created with Zorv Studio, a Web3D authoring tool\n";
  info += address + "\n";
  info += m_strWorldInfo;
  writer->WriteTextLinesField("info", info);
  writer->WriteNodeEnd();
}

// Changes the live document while it prepares the export, so from the moment m_bExporting is set
// each return has to go through finish. True means that the file was written and no error was
// counted: a scene error, such as a keyboard sensor in a classic encoding, gives false although
// the target has been replaced.
bool CVrmlDoc::ExportScene(const char* path, std::uint32_t flags, CNode__* root) {
  if (!path || !*path) return false;
  CString target = path;
  // 1. The export flag, compression, the folder and the root.
  m_bExporting = 1;
  // Flag 0x02 only switches off the document's own option; 0x04 forces compression even when both
  // are set.
  bool compress = (m_Export.m_bCompress && !(flags & 0x02)) || (flags & 0x04);
  CString folder;
  GetFolderOfPath(folder, target);
  if (!root && m_pRootGroup && m_pRootGroup->m_nNodeKind == kNodeGroup) root = m_pRootGroup;

  // 2. The writer and its options.
  CSceneWriter writer(this);
  // Type 0 is XML with the X3D nodes, 1 the classic encoding with the X3D nodes, and other values
  // the classic encoding with the VRML nodes. The flags override encoding and node set separately:
  // type 0 with 0x10 gives classic X3D. When both flags of a pair are set, 0x10 wins over 0x20 and
  // 0x40 over 0x80.
  int encoding = m_Export.m_nDefaultFileType;
  writer.m_bXml = encoding == 0;
  writer.m_bX3dNodeSet = encoding == 0 || encoding == 1;
  if (flags & 0x10)
    writer.m_bXml = 0;
  else if (flags & 0x20)
    writer.m_bXml = 1;
  if (flags & 0x40)
    writer.m_bX3dNodeSet = 0;
  else if (flags & 0x80)
    writer.m_bX3dNodeSet = 1;
  writer.m_nHAnimNeutralPose = m_Export.m_bHAnimSingleMesh;
  writer.m_nAnimationProtos = m_Export.m_nAnimationProto;
  writer.m_nProtoInstanceElements = m_Export.m_bProtoInstancesAsExtensions;
  writer.m_nExportExtensions = (flags & 0x100) ? 0 : m_Export.m_nExtensionNodes;
  writer.m_nOmitTextureTransform = m_Export.m_nFaceSetTextureTransform;
  writer.m_pExportRoot = root;
  writer.m_bNoWorldInfo = (flags & 0x01) ? 1 : 0;
  writer.m_nExportFlags = static_cast<std::int32_t>(flags);
  if (flags & 0x08) writer.m_nGestureMask = PrepareGestureAnimations(nullptr);

  // Every way out restores the export flag and the wait cursor and shows the
  // collected messages once.
  bool waitShown = false;
  bool fitted = false;
  // The avatar export fits the root for the time of the export only: its
  // transform is put back as it was, not reset to the identity.
  double savedRootRecord[13] = {};
  // Needs the writer's final counts, so errors have to be added before the call. The root is put
  // back before the message box opens, and the bounds are measured again because the cached boxes
  // belong to the fitted transform.
  auto finish = [&](bool written) {
    if (fitted && m_pRootGroup) {
      m_pRootGroup->SetTransformFromRecord(savedRootRecord, 0, 1);
      UpdateSceneBounds(0, 0);
    }
    if (writer.m_nErrorCount + writer.m_nWarningCount > 0) {
      CString counts;
      counts.Format("Number of Warnings: %d\r\nNumber of Errors: %d", writer.m_nWarningCount, writer.m_nErrorCount);
      writer.m_strMessages += counts;
      AfxMessageBox(writer.m_strMessages);
    }
    writer.PopDefScope();
    m_bExporting = 0;
    if (waitShown) EndWaitCursor();
    return written && writer.m_nErrorCount == 0;
  };

  // 3. Prepare the scene.
  EndToolMode(true);
  BeginWaitCursor();
  waitShown = true;
  // FitAvatarRoot later computes its scale from the root's cached box, which is measured here.
  UpdateSceneBounds(0, 0);
  if (root) {
    CSceneWalker replace(this, SceneWalkOp::ReplaceInvalidGeometry, 0);
    replace.Walk(root);
    CSceneWalker trim(this, SceneWalkOp::TrimAnimationKeyData, 0);
    trim.Walk(root);
    // Runs before MakeDefNamesUnique so that names given here take part in the check for
    // duplicates.
    NameRouteEndsAndInlines(root);
    CSceneWalker relative(this, SceneWalkOp::MakeFileReferencesRelative, 0);
    relative.Walk(root);
    MakeDefNamesUnique(root);
    RenameHAnimNodes(root);
    SortAllAnimationKeys(root);
    CObList entries;
    CSceneWalker collect(this, SceneWalkOp::CollectBehaviourEntries, 0);
    collect.m_list3 = &entries;
    collect.Walk(root);
    MarkTriggeredAnimations(root, entries);
    writer.m_nIndentStep = m_Export.m_nIndentSize < 0 ? 0 : (m_Export.m_nIndentSize > 16 ? 16 : m_Export.m_nIndentSize);
    CSceneWalker media(this, SceneWalkOp::FixMediaKinds, 0);
    media.Walk(root);
    ClearGroupExportMarks(root);
    SetGroupExportMarks(root);
    writer.m_nErrorCount += CollectLayerPlacementErrors(root, writer.m_strMessages);
  } else {
    writer.m_nIndentStep = m_Export.m_nIndentSize;
  }

  // 4. Keyboard sensors need XML and the X3D node set.
  bool keyboard = root && SceneHasKeyboardSensor(root);
  // The error does not stop the export: the file is still written, but finish will return false.
  if (keyboard && !(writer.m_bXml && writer.m_bX3dNodeSet)) {
    writer.m_strMessages += "Error: Keyboard Sensor is currently only supported with XML Encoding and X3D Nodeset\r\n\r\n";
    ++writer.m_nErrorCount;
  }
  // 5. The animated channels.
  if (root) ComputeAnimatedChannels(root);

  // 6. The temporary file.
  CString tempPath;
  writer.m_pOut = CreateFileBeside(target, "_tmpFile", tempPath);
  if (!writer.m_pOut) {
    ReportFailure(writer, target);
    return finish(false);
  }

  // 7. Changed flags and the scene's DEF-name scope.
  EndToolMode(true);
  MarkAllNodesChanged(root);
  writer.PushDefScope();

  // 9. The avatar root.
  if ((flags & 0x08) && root && m_pRootGroup) {
    // The record holds translation, center, scale and rotation, 3 + 3 + 3 + 4 = 13 values. finish
    // hands it to SetTransformFromRecord, so the order here must match what that method reads.
    CGroup* r = m_pRootGroup;
    for (int i = 0; i < 3; ++i) {
      savedRootRecord[i] = r->m_Translation[i];
      savedRootRecord[3 + i] = r->m_Center[i];
      savedRootRecord[6 + i] = r->m_Scale[i];
    }
    for (int i = 0; i < 4; ++i) savedRootRecord[9 + i] = r->m_Rotation[i];
    // Turns the root half a turn about the y axis and, if asked, scales it to the avatar height
    // with its base at y = 0. For height 1.8 and a box 3.6 high centred at y = 1, the scale is 0.5
    // and the shift 0.9 - 0.5 = 0.4. When nothing was fitted the result is null and finish leaves
    // the root alone.
    fitted = FitAvatarRoot(m_dAvatarHeight, m_bScaleAvatar != 0, false) != nullptr;
  }

  // 10. The studio's head metadata.
  CStringList studioList;
  if (!InAutomationMode()) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CString text;
    text.Format("%d:%2d:%2d", local.tm_hour, local.tm_min, local.tm_sec);
    studioList.AddTail("ExportTime");
    studioList.AddTail(text);
    text.Format("%d/%d/%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    studioList.AddTail("ExportDate");
    studioList.AddTail(text);
    if (!GetPathName().IsEmpty()) {
      CString source = ::MakeRelativePath(target, GetPathName());
      if (!source.IsEmpty()) {
        studioList.AddTail("ZorvStudioSource");
        studioList.AddTail(source);
      }
    }
  }

  // 11. The XML head.
  int componentFlags = root ? GetSceneComponentFlags(root) : 0;
  // Only XML gets its head now, straight into the temporary file. The classic header is put in
  // front later by WriteClassicFile, which is why studioList is passed on to it.
  if (writer.m_bXml) {
    CStudioApp* app = CStudioApp::Get();
    CString header = app ? app->GetX3DHeader(FALSE, FALSE) : CString();
    if (header.IsEmpty())
      header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" "
               "\"http://www.web3d.org/specifications/x3d-3.0.dtd\">";
    writer.Print("%s\n", header.GetString());
    writer.Print("<X3D profile='Immersive' version='3.0' >\n");
    bool hanim = componentFlags & 2;
    bool nurbs = (componentFlags & 4) && m_Export.m_nNurbsSurfaceMode == 0;
    if (hanim || (componentFlags & 4) || !m_HeaderMetadata.IsEmpty() || !m_ComponentLevels.IsEmpty() ||
        !studioList.IsEmpty()) {
      writer.Print("<head>\n");
      if (hanim) writer.Print("<component name='H-Anim' level='1'/>\n");
      if (nurbs) writer.Print("<component name='NURBS' level='1'/>\n");
      ForEachPair(m_ComponentLevels, [&](const CString& name, const CString& level) {
        if (name.IsEmpty() && level.IsEmpty()) return;
        if ((hanim && name == "H-Anim") || (nurbs && name == "NURBS")) return;
        writer.Print(" <component name='%s' level='%s'/>\n", XmlText(name).GetString(), XmlText(level).GetString());
      });
      auto meta = [&](const CString& name, const CString& value) {
        if (name.IsEmpty() && value.IsEmpty()) return;
        writer.Print(" <meta name='%s' content='%s'/>\n", XmlText(name).GetString(), XmlText(value).GetString());
      };
      ForEachPair(m_HeaderMetadata, meta);
      ForEachPair(studioList, meta);
      writer.Print("</head>\n");
    }
    writer.Print("<Scene>\n");
    if (keyboard) AppendSupportFile("KeyBoardSensor.x3d", writer.m_pOut);
    if (!writer.m_bNoWorldInfo) WriteWorldInfo(&writer);
  }

  // 12. The avatar's PROTO head.
  if (flags & 0x08) writer.WriteAvatarProtoHead();

  // 13. Reference targets, declarations and ROUTE nodes.
  if (root) {
    CollectReferenceTargets(root, writer.m_NodeSet);
    if (writer.m_bXml) writer.ReserveSceneIds(root);
    CObList declarations, routes;
    // External declarations are collected first, so step 14 also writes them ahead of the others.
    ExportFindGenericNodes(this, "ExternProtoDeclare", declarations);
    ExportFindGenericNodes(this, "ProtoDeclare", declarations);
    for (POSITION pos = declarations.GetHeadPosition(); pos;) writer.m_ProtoDeclarations.AddTail(declarations.GetNext(pos));
    CollectNodesOfKind(kNodeRoute, routes, root);
    for (POSITION pos = routes.GetHeadPosition(); pos;) writer.m_RouteNodes.AddTail(routes.GetNext(pos));
  }

  // 14. The top-level PROTO declarations.
  writer.m_nProtoPass = 1;
  if (writer.m_nAnimationProtos) writer.WriteAnimationProtoDeclaration();
  for (POSITION pos = writer.m_ProtoDeclarations.GetHeadPosition(); pos;) {
    auto* declaration = static_cast<CNode__*>(writer.m_ProtoDeclarations.GetNext(pos));
    CNode__* parent = declaration->GetParent();
    // A declaration nested in another PROTO is left out of this pass. The search starts at the
    // parent, because the question is what surrounds the declaration, not the declaration itself.
    if (parent && !parent->FindEnclosingProtoDeclare(false)) declaration->Write(&writer);
  }
  writer.m_nProtoPass = 0;

  // 15. The scene.
  if (root) root->Write(&writer);

  // 16. The end of the scene's scope, the EXPORT statements, the avatar's tail.
  writer.WriteScopeTail(nullptr);
  writer.WriteExports(root);
  if (flags & 0x08) WriteAvatarTail(&writer);

  // 17. The end of the XML file.
  if (writer.m_bXml) writer.Print("</Scene>\n</X3D>\n");
  // The error flag has to be read before fclose, which ends the life of the stream.
  bool written = !std::ferror(writer.m_pOut);
  if (std::fclose(writer.m_pOut) != 0) written = false;
  writer.m_pOut = nullptr;
  if (!written) {
    std::remove(tempPath);
    ReportFailure(writer, target);
    return finish(false);
  }

  // 18. The final text goes into a second new file, renamed over the target.
  CString stagePath;
  // This creates the file only to claim a unique name with the right mode. It is closed at once
  // and reopened by path with "w", which empties the file but keeps its mode.
  FILE* stage = CreateFileBeside(target, "_newFile", stagePath);
  if (stage) std::fclose(stage);
  bool ok = stage != nullptr;
  if (ok && writer.m_bXml)
    ok = writer.CompactXmlFile(stagePath, tempPath);
  else if (ok)
    ok = writer.WriteClassicFile(this, stagePath, tempPath, studioList);
  else
    std::remove(tempPath);
  // Compression works on the stage file, so the target changes only by the rename, in one step
  // from the old file to the finished one.
  if (ok && compress) ok = GzipFileInPlace(stagePath);
  if (ok && std::rename(stagePath, target) != 0) ok = false;
  if (!ok) {
    // The path is empty when the stage file could not be created; otherwise it is removed,
    // whichever step failed.
    if (!stagePath.IsEmpty()) std::remove(stagePath);
    ReportFailure(writer, target);
    return finish(false);
  }
  // 19. The files the written scene refers to go beside it.
  writer.m_strExportFolder = folder;
  writer.m_strSourceFolder = GetDocumentFolder();
  writer.ProcessDependentFiles();
  if (!folder.IsEmpty()) writer.CopyFilesToFolder(folder);
  return finish(true);
}

bool CVrmlDoc::GzipFileInPlace(const char* path) {
  if (!path || !*path) return false;
  CString target = path, packed;
  FILE* file = CreateFileBeside(target, "_gzFile", packed);
  if (!file) return false;
  std::fclose(file);
  // The packed text goes to a file of its own, and the rename runs only if packing succeeded. On
  // failure that file is removed and the input stays under its name, left to the caller.
  if (!CompressFileToGzip(path, packed, TRUE) || std::rename(packed, path) != 0) {
    std::remove(packed);
    return false;
  }
  return true;
}
