#!/usr/bin/env python3
"""Writes the small damaged and corner-case BMP files beside this script (bmp-*.bmp).

Every palette entry i is (R, G, B) = (0x10 * i, 0x80 + i, 0xF0 - i), which the tests rebuild.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def palette(n):
    return b''.join(bytes([0xF0 - i, 0x80 + i, 0x10 * i & 0xFF, 0]) for i in range(n))


def bmp(width, height, bits, pixels, colours=0, compression=0, table=None, off=None, planes=1):
    table = palette(colours) if table is None else table
    info = struct.pack('<IiiHHIIiiII', 40, width, height, planes, bits, compression, len(pixels),
                       2835, 2835, colours, 0)
    start = 14 + len(info) + len(table) if off is None else off
    size = 14 + len(info) + len(table) + len(pixels)
    return b'BM' + struct.pack('<IHHI', size, 0, 0, start) + info + table + pixels


def write(name, data):
    with open(os.path.join(HERE, 'bmp-' + name + '.bmp'), 'wb') as f:
        f.write(data)


def rows24(width, height):
    """Bottom-up 24-bit rows; pixel (x, y from the top) is (R, G, B) = (x, y, 0x55), rows padded."""
    out = b''
    for y in reversed(range(height)):
        row = b''.join(bytes([0x55, y, x]) for x in range(width))
        out += row + b'\0' * (-len(row) % 4)
    return out


# Uncompressed 24-bit 4 by 4, cut in its third row.
whole = bmp(4, 4, 24, rows24(4, 4))
write('truncated-pixel-data', whole[:54 + 2 * 12 + 5])

# Uncompressed 24-bit 3 by 1 whose single row lacks its padding byte: nothing may be read past it.
write('last-row-unpadded', bmp(3, 1, 24, rows24(3, 1)[:9]))

# Uncompressed 24-bit 8 by 2, the file ending with the last pixel (rows need no padding at this
# width): eight pixels at a time must not read past it either.
write('file-ends-with-pixel-data', bmp(8, 2, 24, rows24(8, 2)))

# The pixel offset points 100 bytes past the end of the file.
write('pixel-offset-past-end', bmp(2, 2, 8, bytes([1, 2, 0, 0, 3, 4, 0, 0]), colours=8,
                                   off=54 + 32 + 8 + 100))

# The pixel offset points into the information header.
write('pixel-offset-inside-header', bmp(2, 2, 8, bytes([1, 2, 0, 0, 3, 4, 0, 0]), colours=8, off=30))

# The header calls for 16 colours; the file ends after 10 of them.
write('truncated-colour-table', bmp(2, 2, 8, b'', colours=16, table=palette(10)))

# The file ends inside its 14-byte file header, and inside its information header.
write('truncated-file-header', whole[:10])
write('truncated-info-header', whole[:14 + 20])

# A picture of 4000 by 4000 pixels claimed by a run-length stream of 4 bytes.
write('huge-rle-claim', bmp(4000, 4000, 8, bytes([0, 0, 0, 1]), colours=2, compression=1))

# A 10000 by 10000 24-bit picture claimed by a file of 60 bytes.
write('huge-uncompressed-claim', bmp(10000, 10000, 24, bytes(6)))

# 8-bit, two colours in the table, pixels 0, 1 and 200.
write('index-past-colour-table', bmp(3, 1, 8, bytes([0, 1, 200, 0]), colours=2))

# RLE8 4 by 2. Bottom row: a run of 6 (two too many). Top row: absolute 2, 3, 2 then a run of 10
# of colour 3 (nine too many). Then a row past the picture, then the end of the bitmap.
write('rle8-runs-past-row-and-picture', bmp(4, 2, 8, bytes([
    6, 1, 0, 0,
    0, 3, 2, 3, 2, 0, 10, 3, 0, 0,
    4, 1, 0, 0,
    0, 1]), colours=4, compression=1))

# RLE8 3 by 3: the bottom row is a run of 3, the middle row starts with one pixel, and the stream
# ends there, without an end-of-bitmap code.
write('rle8-ends-without-end-code', bmp(3, 3, 8, bytes([3, 1, 0, 0, 1, 2]), colours=4, compression=1))

# RLE4 5 by 3. Bottom row: absolute 1 2 3 4 5 (three bytes, padded to four), end of line. A delta of
# (2, 1) skips the middle row, then a run of 3 of the pair 6 7, then the end of the bitmap.
write('rle4-delta-and-odd-absolute', bmp(5, 3, 4, bytes([
    0, 5, 0x12, 0x34, 0x50, 0,
    0, 0,
    0, 2, 2, 1,
    3, 0x67,
    0, 1]), colours=8, compression=2))

# Width 0: a valid header with no pixels.
write('zero-width', bmp(0, 5, 24, b''))

# A file of no bytes at all.
write('empty', b'')
