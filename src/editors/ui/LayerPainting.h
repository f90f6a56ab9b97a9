// Painting of the editors' layer pictures.
#pragma once

#include <vector>

#include "editors/nm4/LayerPicture.h"

class QWidget;

// Fills the widget white and draws the rectangles: each in the colour of its n under a
// diagonal-cross hatch in the colour of its k, with a black border. A rectangle covers
// its left and top edges but not its right and bottom ones; empty ones are skipped.
void PaintLayerPicture(QWidget* widget, const std::vector<CLayerPictureRect>& rects);
