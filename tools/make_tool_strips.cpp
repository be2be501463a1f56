// Writes the tool-bar and drop-down button strips of the studio into a
// folder (the staged "stf"): one 24 x 24 cell per button image, left to
// right, on the button-face key colour (192, 192, 192), each base name also
// as "_grey.bmp" for the disabled buttons. The pictures are our own simple
// ones: a coloured tile per button with a short label of its command.
// Built and run by the build:
//   QT_QPA_PLATFORM=offscreen make_tool_strips <folder>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Cell {
  unsigned command;  // the command the picture stands for (for readers of this table)
  const char* label;
};

struct Strip {
  const char* name;  // base name in the folder
  QColor tile;
  std::vector<Cell> cells;
};

const QColor kFile(52, 101, 164), kEdit(78, 154, 6), kView(117, 80, 123), kSelect(196, 160, 0),
    kTool(206, 92, 0), kCreate(32, 74, 135), kBrowse(46, 52, 54), kMesh(143, 89, 2);

const std::vector<Strip>& Strips() {
  static const std::vector<Strip> strips = {
      {"tool1", kFile, {{57600, "New"}, {57601, "Opn"}, {57603, "Sav"}, {33518, "Dup"}, {57634, "Cpy"}, {32837, "Pst"}}},
      {"tool2", kEdit, {{57643, "Und"}, {33143, "His"}, {57644, "Red"}}},
      {"tool3", kSelect, {{32854, "SWG"}, {32821, "PWG"}, {32828, "Rep"}}},
      {"tool4", kView, {{32783, "Rot"}, {32772, "ZW"}, {32934, "Pan"}, {32878, "Z+"}, {32879, "Z-"}}},
      {"tool5", kView, {{33169, "ZS"}, {32771, "ZA"}, {33224, "HO"}}},
      {"tool6",
       kView,
       {{32903, "L"}, {32901, "F"}, {32902, "R"}, {32904, "T"}, {32905, "Bo"}, {32906, "Bk"}, {33009, "Iso"}}},
      // The layout button shows cells 0 to 3, the view button 4 to 10.
      {"tool7",
       kView,
       {{33008, "4V"}, {33038, "TF"}, {33037, "SF"}, {33140, "1V"}, {32903, "L"}, {32901, "F"}, {32902, "R"},
        {32904, "T"}, {32905, "Bo"}, {32906, "Bk"}, {33009, "Iso"}}},
      {"tool8", kView, {{33133, "Gr"}, {33134, "WGr"}, {33132, "Snp"}, {33397, "Per"}}},
      {"tool9", kTool, {{33442, "TS"}, {32885, "Ani"}, {33006, "3DT"}, {33204, "ESW"}}},
      {"tool10", kSelect, {{32993, "<"}, {32992, ">"}}},
      {"tool11", kTool, {{33160, "Ext"}, {33161, "Int"}, {33162, "Uni"}, {33231, "Msh"}, {33383, "Skn"}, {33351, "Bnd"}}},
      {"tool12", kBrowse, {{33424, "Prv"}, {32899, "QP"}}},
      {"tool13", kEdit, {{32874, "Mov"}, {32875, "Rot"}, {32876, "Scl"}, {33402, "Ctr"}}},
      {"tool_create_side",
       kCreate,
       {{32777, "Box"}, {32778, "Cyl"}, {32779, "Con"}, {32780, "Sph"}, {33526, "Ext"}, {33465, "Txt"},
        {32781, "Grp"}, {33519, "GA"}, {33520, "GB"}, {32889, "LOD"}, {32946, "Ref"}, {32834, "Lgt"},
        {32829, "VP"}, {32832, "Snd"}, {32921, "Bkg"}, {33183, "Fog"}, {33185, "Nav"}, {32830, "Inl"},
        {33527, "Lay"}, {33529, "Pro"}}},
      {"tool_xsect",
       kTool,
       {{32793, "AE"}, {32788, "AP"}, {32789, "MP"}, {32790, "DP"}, {32791, "Cls"}, {32792, "Fin"}, {33125, "Gr"},
        {33132, "Snp"}}},
      {"tool_browser",
       kBrowse,
       {{32954, "Wlk"}, {32966, "Sld"}, {32965, "Lk"}, {33015, "Exa"}, {32963, "Str"}, {32960, "PV"}, {32962, "CV"},
        {32961, "NV"}, {33166, "+VP"}, {33000, "Sht"}, {32984, "Rst"}, {32964, "End"}}},
      {"tool_debug",
       kBrowse,
       {{32979, "SS"}, {32978, "||"}, {32977, "Stp"}, {32976, "Run"}, {32954, "Wlk"}, {32966, "Sld"}, {32965, "Lk"},
        {33015, "Exa"}, {32963, "Str"}, {32960, "PV"}, {32962, "CV"}, {32961, "NV"}, {32963, "Str"}, {33000, "Sht"},
        {32984, "Rst"}, {32964, "End"}}},
      {"tool_mesh",
       kMesh,
       {{57634, "Cpy"}, {32837, "Pst"}, {33381, "SA"}, {33297, "DA"}, {33288, "Pop"}, {33289, "RV"},
        {33290, "DAT"}, {33291, "DST"}, {33298, "S+"}, {33299, "S-"}, {33312, "Brk"}, {33314, "New"},
        {33315, "Gap"}, {33316, "Tri"}, {33317, "Pln"}, {33355, "Mrg"}, {33292, "RA"}, {33293, "RAE"},
        {33294, "RSE"}, {33295, "RST"}, {33296, "RVS"}, {33359, "Trn"}, {33377, "IgA"}, {33378, "KpA"},
        {33403, "Inv"}, {33404, "Mir"}}},
      // The drop-down menus: one cell per entry.
      {"tool_Copy", kEdit, {{32911, "CT"}, {33153, "CA"}}},
      {"tool_Paste", kEdit, {{32912, "PT"}, {33214, "PP"}, {33215, "PR"}, {33216, "PS"}, {33154, "PA"}}},
      {"tool_Views",
       kView,
       {{32903, "L"}, {32901, "F"}, {32902, "R"}, {32904, "T"}, {32905, "Bo"}, {32906, "Bk"}, {33009, "Iso"}}},
      {"tool_Layouts", kView, {{33008, "4V"}, {33038, "TF"}, {33037, "SF"}, {33140, "1V"}}},
      {"tool_create_extrusion", kCreate, {{32796, "Ext"}, {32869, "Swp"}, {32871, "Scu"}, {32787, "Rev"}}},
      {"tool_create_layers", kCreate, {{33486, "L3"}, {33485, "L2"}, {33487, "LG"}}},
      {"tool_create_proto",
       kCreate,
       {{33462, "PI"}, {33461, "PD"}, {33521, "EPD"}, {33481, "Scr"}, {33463, "RTE"}, {33464, "Oth"}}},
  };
  return strips;
}

constexpr int kCell = 24;
const QColor kKey(192, 192, 192);

QImage Draw(const Strip& strip, bool grey) {
  QImage image(kCell * static_cast<int>(strip.cells.size()), kCell, QImage::Format_RGB32);
  image.fill(kKey);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QColor tile = grey ? QColor(160, 160, 160) : strip.tile;
  const QColor border = grey ? QColor(128, 128, 128) : strip.tile.darker(150);
  const QColor text = grey ? QColor(232, 232, 232) : QColor(255, 255, 255);
  for (size_t i = 0; i < strip.cells.size(); ++i) {
    const QRectF box(static_cast<double>(i) * kCell + 2.5, 2.5, kCell - 5, kCell - 5);
    p.setPen(QPen(border, 1));
    p.setBrush(tile);
    p.drawRoundedRect(box, 3, 3);
    const QString label = QString::fromUtf8(strip.cells[i].label);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(label.size() <= 1 ? 12 : label.size() == 2 ? 10 : 7);
    p.setFont(font);
    p.setPen(text);
    p.drawText(box, Qt::AlignCenter, label);
  }
  p.end();
  return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tool_strips <folder>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string folder = argv[1];
  for (const Strip& strip : Strips()) {
    for (bool grey : {false, true}) {
      const std::string path = folder + "/" + strip.name + (grey ? "_grey" : "") + ".bmp";
      if (!Draw(strip, grey).save(QString::fromStdString(path), "BMP")) {
        std::fprintf(stderr, "Error: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
