#pragma once

#include <array>
#include <optional>

#include "host/Bitmap.h"
#include "host/BitmapLock.h"
#include "image/Color.h"
#include "image/ImageView.h"

namespace Corvisk {

// A Format32bppArgb or Format8bppIndexed bitmap and an optional
// Format8bppIndexed mask, locked for as long as this lives and seen in place
// as one image view, so that the writer encodes them without a copy. The
// checks and messages are those of toUnmanagedBitmap: the mask is examined
// first and must cover the bitmap. A bitmap that is its own mask is locked
// once. Failures are Host::Exception; every lock taken is released on every
// exit.
class HostView {
public:
    HostView(Host::Bitmap& bitmap, Host::Bitmap* mask);
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    const RLE::ImageView& view() const { return view_; }

private:
    std::optional<Host::BitmapLock> maskLock;
    std::optional<Host::BitmapLock> imageLock;
    std::array<RLE::Color, 256> palette{};
    RLE::ImageView view_;
};

}  // namespace Corvisk
