/*
 * Builds both pictures from XPM data compiled into this source, so neither call reads an image
 * file at run time.
 */
#include "ui/resources.h"

#include <QBitmap>
#include <QImage>

namespace vorlamm {

namespace {
#include "ui/resources/folder.xpm"
#include "ui/resources/hamster.xpm"
}  // namespace

QIcon applicationIcon() { return QIcon(QPixmap(hamster_xpm)); }

QPixmap folderPicture() {
  QPixmap picture(folder_xpm);
  const QImage image = picture.toImage();
  // Pixels of this colour are masked out wherever they occur, not just around the folder.
  const QColor transparent = image.pixelColor(0, image.height() - 1);
  picture.setMask(picture.createMaskFromColor(transparent, Qt::MaskInColor));
  return picture;
}

}  // namespace vorlamm
