#pragma once

#include "MediaHost.h"

// The media device's posted calls and waits under the handler boundary (HandlerBoundary.h):
// what a media device is given wherever the program or a test builds one.
MediaHost& boundaryMediaHost();
