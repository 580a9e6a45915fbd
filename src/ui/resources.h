#pragma once
// The program's pictures: the application icon and the folder button's picture.

#include <QIcon>
#include <QPixmap>

namespace vorlamm {

// Returns the application icon: a hamster seen from the front, 32 x 32.
QIcon applicationIcon();

// Returns the folder button's picture, 32 x 32: a closed folder whose background, the
// colour of its lower-left pixel, is transparent.
QPixmap folderPicture();

}  // namespace vorlamm
