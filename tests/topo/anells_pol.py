#!/usr/bin/env python3
"""The rings of a polygon layer read by the independent decoder of vector files (tests/vector/vecdec.py):

    anells_pol.py BASE ARCS prints, for BASE.pol over ARCS.arc, one line per polygon and one per ring:
        P id area perimeter rings entries outer_entries
        R id outer shoelace length minx miny maxx maxy
    and a last line "ok", or "bad: ..." when a ring does not close, its arcs do not meet, the sides of an
    arc disagree with the lists, or the file cannot be decoded.

The shoelace sum is the usual one (x_a y_b - x_b y_a) / 2, positive for a counterclockwise ring.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vector'))
import vecdec  # noqa: E402


def main(base, arcs_base):
    arcs = vecdec.decode(arcs_base + '.arc')['arcs']
    pol = vecdec.decode(base + '.pol', len(arcs))
    out = []
    seen = {}
    for pid, p in enumerate(pol['polygons']):
        out.append('P %d %.17g %.17g %d %d %d' % (pid, p['area'], p['perimeter'], p['rings'], len(p['list']),
                                                  p['outer_entries']))
        ring, outer, rings = [], None, 0
        for flags, arc in p['list']:
            if arc >= len(arcs):
                return out + ['bad: arc %d of polygon %d' % (arc, pid)]
            side = 0 if flags & 0x04 else 1
            if (arc, side) in seen:
                return out + ['bad: side %d of arc %d twice' % (side, arc)]
            seen[(arc, side)] = pid
            v = arcs[arc]['vertices']
            if flags & 0x04:
                v = v[::-1]
            if ring and ring[-1] != v[0]:
                return out + ['bad: arcs do not meet in polygon %d at arc %d' % (pid, arc)]
            ring = ring + (v[1:] if ring else v)
            o = bool(flags & 0x01)
            if outer is None:
                outer = o
            elif outer != o:
                return out + ['bad: mixed outer flags in a ring of polygon %d' % pid]
            if flags & 0x02:
                if ring[0] != ring[-1]:
                    return out + ['bad: open ring in polygon %d' % pid]
                s = sum(ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1] for i in range(len(ring) - 1)) / 2
                length = sum(((ring[i + 1][0] - ring[i][0]) ** 2 + (ring[i + 1][1] - ring[i][1]) ** 2) ** 0.5
                             for i in range(len(ring) - 1))
                xs = [q[0] for q in ring]
                ys = [q[1] for q in ring]
                out.append('R %d %d %.17g %.17g %.17g %.17g %.17g %.17g' % (pid, 1 if outer else 0, s, length,
                                                                           min(xs), min(ys), max(xs), max(ys)))
                ring, outer, rings = [], None, rings + 1
        if ring:
            return out + ['bad: polygon %d ends inside a ring' % pid]
        if rings != p['rings']:
            return out + ['bad: polygon %d has %d rings, records %d' % (pid, rings, p['rings'])]
    for i, (left, right) in enumerate(pol['sides']):
        if seen.get((i, 0), -1) != left or seen.get((i, 1), -1) != right:
            return out + ['bad: sides of arc %d' % i]
    return out + ['ok']


if __name__ == '__main__':
    try:
        print('\n'.join(main(sys.argv[1], sys.argv[2])))
    except Exception as e:  # a file the decoder refuses
        print('bad: %s' % e)
