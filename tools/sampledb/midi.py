#!/usr/bin/env python3
"""Writes a Standard MIDI File with a copyright notice: the text event (meta type 2) at the start of
its first track, which is where the format places it.

Usage: midi.py IN.mid OUT.mid NOTICE
"""
import struct
import sys


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def with_copyright(data, notice):
    if data[:4] != b'MThd':
        raise SystemExit('not a Standard MIDI File')
    header_length = struct.unpack('>I', data[4:8])[0]
    track = 8 + header_length
    if data[track:track + 4] != b'MTrk':
        raise SystemExit('no track after the header')
    length = struct.unpack('>I', data[track + 4:track + 8])[0]
    text = notice.encode('utf-8')
    event = b'\x00\xff\x02' + varlen(len(text)) + text
    body = event + data[track + 8:track + 8 + length]
    return data[:track] + b'MTrk' + struct.pack('>I', len(body)) + body + data[track + 8 + length:]


if __name__ == '__main__':
    source, target, notice = sys.argv[1:]
    with open(source, 'rb') as f:
        data = f.read()
    with open(target, 'wb') as f:
        f.write(with_copyright(data, notice))
