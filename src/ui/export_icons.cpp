// Writes the application icon as PNG files at the sizes desktops look for, in the
// hicolor theme's layout: OUT/<size>x<size>/apps/vorlamm.png.

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

namespace {
#include "ui/resources/hamster.xpm"
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: export_icons OUT\n");
    return 2;
  }
  const QImage icon(hamster_xpm);
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
    // Whole multiples keep the pixel drawing sharp; 16 and 24 are smoothed down.
    const Qt::TransformationMode mode = size % 32 == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    if (!QDir().mkpath(folder) ||
        !icon.scaled(size, size, Qt::IgnoreAspectRatio, mode).save(folder + QStringLiteral("/vorlamm.png"))) {
      std::fprintf(stderr, "export_icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
