#!/usr/bin/env python3
"""The topological relation tables read by dbfread against the layer's files read by the independent decoder
of vector files (tests/vector/vecdec.py):

    relacions_topologiques.py BASE ARCS LFRT VORA INFI CONV prints "ok", or what differs.

BASE.pol is the polygon layer over the arc-node set ARCS (.arc, .nod).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vector'))
import vecdec  # noqa: E402
from dbfread import DBF  # noqa: E402


def rows(path):
    t = DBF(path, load=True)
    return [f.name for f in t.fields], [f.type for f in t.fields], [tuple(r.values()) for r in t.records]


def main(base, arcs_base, lfrt, vora, infi, conv):
    arcs = vecdec.decode(arcs_base + '.arc')['arcs']
    nodes = vecdec.decode(arcs_base + '.nod')['nodes']
    pol = vecdec.decode(base + '.pol', len(arcs))
    side = lambda v: v if v >= 0 else None  # noqa: E731
    expected = {
        # ID_POL_DRET is longer than a DBF descriptor's name: the descriptor holds its first ten letters.
        lfrt: (['ID_ARC', 'ID_POL_ESQ', 'ID_POL_DRE'], ['N', 'N', 'N'],
               [(k, side(s[0]), side(s[1])) for k, s in enumerate(pol['sides'])]),
        infi: (['ID_ARC', 'ID_NOD_INI', 'ID_NOD_FI'], ['N', 'N', 'N'],
               [(k, a['from'], a['to']) for k, a in enumerate(arcs)]),
        conv: (['ID_NOD', 'IDARC_CONV'], ['N', 'N'], [(j, a) for j, n in enumerate(nodes) for a in n['arcs']]),
    }
    v = []
    for i, p in enumerate(pol['polygons']):
        ring = 1
        for flags, arc in p['list']:
            v.append((i, arc, bool(flags & 1), bool(flags & 4), ring))
            if flags & 2:
                ring += 1
    expected[vora] = (['ID_POL', 'IDARC_VORA', 'EXTERIOR', 'GIRAT', 'ID_ANELL'], ['N', 'N', 'L', 'L', 'N'], v)
    bad = []
    for path, want in expected.items():
        got = rows(path)
        if got != want:
            bad.append('%s: got %r, expected %r' % (os.path.basename(path), got, want))
    print('ok' if not bad else '; '.join(bad))


if __name__ == '__main__':
    main(*sys.argv[1:7])
