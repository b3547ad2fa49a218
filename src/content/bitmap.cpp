#include "bitmap.h"

#include "exceptions.h"

Bitmap decodeBitmap(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {};
    throw EInvalidGraphic("not yet");
}

Bitmap loadBitmapFile(std::string_view, std::size_t)
{
    throw EFOpenError("not yet");
}
