#pragma once

// The whole public interface: the read and write entries, their options and
// the host-bitmap layer they work with.
#include "api/RLEBitmap.h"
#include "api/RLEErrorKind.h"
#include "api/RLEException.h"
#include "api/RLEExportOptions.h"
#include "api/RLEInfo.h"
#include "api/RLELimits.h"
#include "api/RLEPaletteDepth.h"
#include "api/RLEPixelLayout.h"
#include "api/RLEType.h"
#include "api/Vantrel.h"
#include "host/ArgumentException.h"
#include "host/Bitmap.h"
#include "host/BitmapData.h"
#include "host/BitmapLock.h"
#include "host/Color.h"
#include "host/ColorPalette.h"
#include "host/Exception.h"
#include "host/ImageLockMode.h"
#include "host/PixelFormat.h"
#include "host/Rectangle.h"
