#pragma once

#include <QIcon>

// The application's icon: the rendered PNGs at the sizes they were drawn for, the SVG for any
// other size.
QIcon appIcon();
