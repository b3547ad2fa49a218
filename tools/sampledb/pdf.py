"""Writes a one-page PDF that shows a picture: python3 pdf.py PICTURE.rgb WIDTH HEIGHT OUT.pdf
(raw 8-bit RGB pixels, the page as large as the picture at 72 dots per inch)."""
import sys
import zlib

pixels, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = zlib.compress(open(pixels, 'rb').read(), 9)
content = f'q {width} 0 0 {height} 0 0 cm /Im0 Do Q'.encode()
objects = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    f'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] '
    f'/Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>'.encode(),
    f'<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceRGB '
    f'/BitsPerComponent 8 /Filter /FlateDecode /Length {len(data)} >>\nstream\n'.encode() + data + b'\nendstream',
    f'<< /Length {len(content)} >>\nstream\n'.encode() + content + b'\nendstream',
]
body = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
offsets = []
for number, obj in enumerate(objects, 1):
    offsets.append(len(body))
    body += f'{number} 0 obj\n'.encode() + obj + b'\nendobj\n'
xref = len(body)
body += f'xref\n0 {len(objects) + 1}\n0000000000 65535 f \n'.encode()
for offset in offsets:
    body += f'{offset:010d} 00000 n \n'.encode()
body += f'trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n'.encode()
open(out, 'wb').write(body)
