// Writes the 3-D view's title-bar files of studio/res/stf: a banner bitmap, a
// font texture (16 x 8 cells of 16 x 16 pixels, black glyphs with coverage in
// alpha, stored upside down so that the bottom-first reader gives the top row
// at t = 0) and the 128-entry glyph table (s, t, width, height in texture
// units). Not part of the build; run by hand when the files should change:
//   g++ -fPIC -std=c++17 make_title_bar_files.cpp $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen ./a.out Font.png FontData.dat banner.bmp
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFont>
#include <QFontMetrics>
#include <cstdio>
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int cell = 16, W = 256, H = 128;
  QImage font(W, H, QImage::Format_RGBA8888);
  font.fill(Qt::transparent);
  QPainter p(&font);
  QFont f("DejaVu Sans", 9);
  f.setStyleStrategy(QFont::PreferAntialias);
  p.setFont(f);
  p.setPen(Qt::black);
  QFontMetrics fm(f);
  float table[128][4] = {};
  for (int c = 32; c < 128; ++c) {
    int col = c % 16, row = c / 16;
    int x = col * cell, y = row * cell;
    QString s{QChar(c)};
    int adv = c == 127 ? 0 : fm.horizontalAdvance(s);
    if (adv > cell) adv = cell;
    if (c != 127) p.drawText(x, y + 12, s);
    // The file is stored upside down: read bottom row first, t runs down the atlas.
    table[c][0] = float(x) / W;
    table[c][1] = float(y) / H;
    table[c][2] = float(adv) / W;
    table[c][3] = float(cell) / H;
  }
  p.end();
  font.mirrored(false, true).save(argv[1]);
  FILE* out = fopen(argv[2], "wb");
  fwrite(table, 1, sizeof table, out);
  fclose(out);
  // Banner: 64 x 16, a dark frame with a light gradient inside.
  QImage banner(64, 16, QImage::Format_RGB888);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      bool edge = y == 0 || y == 15 || x == 0 || x == 63;
      int v = edge ? 20 : 90 + y * 6;
      banner.setPixelColor(x, y, QColor(v, v, edge ? 40 : v + 10));
    }
  banner.save(argv[3], "BMP");
  return 0;
}
