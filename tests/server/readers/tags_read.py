#!/usr/bin/python3
"""Reads an audio file's tags with mutagen and prints them as one JSON object with the same
names for every format, so a test can compare MP3, WAV, AIFF, FLAC, Ogg and M4A alike."""
import base64
import json
import sys

import mutagen
from mutagen.flac import Picture
from mutagen.id3 import ID3

f = mutagen.File(sys.argv[1])
out = {'kind': type(f).__name__, 'tags': {}, 'pictures': []}
t = out['tags']


def text(values):
    return [str(v) for v in values]


if isinstance(f.tags, ID3):
    tags = f.tags
    out['id3'] = '.'.join(str(n) for n in tags.version)
    frames = {'TIT2': 'title', 'TPE1': 'artist', 'TALB': 'album', 'TDRC': 'date', 'TCON': 'genre', 'TSRC': 'isrc',
              'TBPM': 'bpm', 'TKEY': 'key', 'TPUB': 'label', 'TCOP': 'copyright', 'TCOM': 'composer', 'TEXT': 'lyricist'}
    for frame, name in frames.items():
        if frame in tags:
            t[name] = text(tags[frame].text)
    comments = tags.getall('COMM')
    if comments:
        t['comment'] = text(comments[0].text)
    for p in tags.getall('APIC'):
        out['pictures'].append({'mime': p.mime, 'type': int(p.type), 'bytes': len(p.data)})
elif type(f).__name__ == 'MP4':
    tags = f.tags or {}
    atoms = {'\xa9nam': 'title', '\xa9ART': 'artist', '\xa9alb': 'album', '\xa9day': 'date', '\xa9gen': 'genre',
             'cprt': 'copyright', '\xa9wrt': 'composer', '\xa9cmt': 'comment'}
    for atom, name in atoms.items():
        if atom in tags:
            t[name] = text(tags[atom])
    free = {'ISRC': 'isrc', 'LABEL': 'label', 'LYRICIST': 'lyricist', 'initialkey': 'key'}
    for atom, name in free.items():
        key = '----:com.apple.iTunes:' + atom
        if key in tags:
            t[name] = [bytes(v).decode('utf-8') for v in tags[key]]
    if 'tmpo' in tags:
        t['bpm'] = text(tags['tmpo'])
    for c in tags.get('covr', []):
        out['pictures'].append({'mime': 'image/png' if c.imageformat == 14 else 'image/jpeg', 'type': 3, 'bytes': len(c)})
else:
    tags = f.tags or {}
    names = {'title': 'title', 'artist': 'artist', 'album': 'album', 'date': 'date', 'genre': 'genre', 'isrc': 'isrc',
             'bpm': 'bpm', 'initialkey': 'key', 'label': 'label', 'copyright': 'copyright', 'composer': 'composer',
             'lyricist': 'lyricist', 'comment': 'comment'}
    for name, out_name in names.items():
        if name in tags:
            t[out_name] = text(tags[name])
    pictures = list(getattr(f, 'pictures', []))
    for b64 in tags.get('metadata_block_picture', []):
        pictures.append(Picture(base64.b64decode(b64)))
    for p in pictures:
        out['pictures'].append({'mime': p.mime, 'type': int(p.type), 'bytes': len(p.data)})
print(json.dumps(out))
