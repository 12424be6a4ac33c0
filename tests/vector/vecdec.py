#!/usr/bin/env python3
"""An independent reader and writer of the binary vector files (.pnt, .arc, .nod, .pol), written from the
record layouts alone with the struct module, to check the files that the library writes and to give it
files that it did not write itself.

    vecdec.py decode FILE [ARC_COUNT]   prints the file as JSON (a polygon file needs its arc file's count)
    vecdec.py match FILE [ARC_COUNT] JSON
                                        decodes the file and compares it with the JSON, which names only
                                        the parts it checks (a list is compared whole); exit 1 on a mismatch
    vecdec.py write FOLDER BASE         writes a hand-made layer: BASE.pnt with Z, and BASE.arc with Z,
                                        BASE.nod and BASE.pol; prints what it wrote as JSON
    vecdec.py pol FILE JSON [FILE JSON ...]
                                        writes each polygon file from {"sides": [[left, right], ...], "polygons":
                                        [{"list": [[flags, arc], ...], "outer", "rings", "perimeter", "area",
                                        "extent"}, ...], "flags", "extent"}, its lists placed one after the other
                                        behind the records, each padded to 8; prints each decoded as JSON,
                                        one a line
    vecdec.py nodes ENDS_FILE [group]   the nodes that a list of arc ends makes (JSON [[x, y, end, arc], ...]):
                                        ends exactly equal form one node with "group", else one node each;
                                        prints the nodes (type and distinct arcs in order) and each arc's
                                        initial and final node as JSON
"""
import json
import struct
import sys

HEADER = struct.Struct('<3s4sB4dI4s')  # type, version, flags, extent, count, four zero bytes
ARC = struct.Struct('<4dIIIId')        # extent, vertices, first vertex offset, initial node, final node, length
NODE = struct.Struct('<HBBI')          # arcs, type, zero, list offset
SIDES = struct.Struct('<ii')           # left polygon, right polygon
POLYGON = struct.Struct('<4dIiIIdd')   # extent, entries, outer entries, rings, list offset, perimeter, area
ENTRY = struct.Struct('<BI')           # flags, arc (packed: 5 bytes)
ZREC = struct.Struct('<ddiI')          # lowest, highest, count, offset of the first value
assert (HEADER.size, ARC.size, NODE.size, SIDES.size, POLYGON.size, ENTRY.size, ZREC.size) == (48, 56, 8, 8, 64, 5, 24)


class Bad(Exception):
    pass


def take(data, st, off):
    if off < 0 or off + st.size > len(data):
        raise Bad('record at %d past the end (%d bytes)' % (off, len(data)))
    return st.unpack_from(data, off)


def header(data):
    t, v, flags, x0, x1, y0, y1, n, zero = take(data, HEADER, 0)
    if zero != b'\0\0\0\0':
        raise Bad('bytes 44-47 are not zero')
    return {'type': t.decode('latin-1'), 'version': v.decode('latin-1'), 'flags': flags,
            'extent': [x0, x1, y0, y1], 'count': n}


def padding_is_zero(data, start, length):
    end = (start + length + 7) // 8 * 8
    if start % 8:
        raise Bad('list at %d not on a multiple of 8' % start)
    if any(data[start + length:end]):
        raise Bad('padding after the list at %d is not zero' % start)


def z_section(data, start, counts):
    """The Z section at start for elements of the given vertex counts."""
    if any(data[start:start + 16]):
        raise Bad('the 16 bytes that open the Z section are not zero')
    lo, hi = struct.unpack_from('<dd', data, start + 16)
    records = []
    for i, v in enumerate(counts):
        zmin, zmax, c, off = take(data, ZREC, start + 32 + 24 * i)
        stored = 0 if c == 0 else (-c if c < 0 else v * c)
        if stored and off + 8 * stored > len(data):
            raise Bad('Z values of element %d past the end' % i)
        values = list(struct.unpack_from('<%dd' % stored, data, off)) if stored else []
        records.append({'min': zmin, 'max': zmax, 'count': c, 'offset': off, 'values': values})
    return {'start': start, 'min': lo, 'max': hi, 'records': records}


def decode(path, arc_count=None):
    data = open(path, 'rb').read()
    h = header(data)
    n, out = h['count'], {'header': h}
    if h['type'] == 'PNT':
        if 48 + 16 * n > len(data):
            raise Bad('points past the end')
        out['points'] = [list(struct.unpack_from('<dd', data, 48 + 16 * i)) for i in range(n)]
        if h['flags'] & 0x10:
            out['z'] = z_section(data, 48 + 16 * n, [1] * n)
    elif h['type'] == 'ARC':
        arcs = []
        for i in range(n):
            r = take(data, ARC, 48 + 56 * i)
            v, off = r[4], r[5]
            if off + 16 * v > len(data):
                raise Bad('vertices of arc %d past the end' % i)
            arcs.append({'extent': list(r[0:4]), 'vertices': [list(struct.unpack_from('<dd', data, off + 16 * k))
                                                             for k in range(v)],
                         'offset': off, 'from': r[6], 'to': r[7], 'length': r[8]})
        out['arcs'] = arcs
        if h['flags'] & 0x10:
            start = arcs[-1]['offset'] + 16 * len(arcs[-1]['vertices']) if arcs else 48
            out['z'] = z_section(data, start, [len(a['vertices']) for a in arcs])
    elif h['type'] == 'NOD':
        nodes = []
        expected_off = 48 + 8 * n  # the lists follow the records, one after the other, each padded to 8
        for j in range(n):
            k, typ, zero, off = take(data, NODE, 48 + 8 * j)
            if zero:
                raise Bad('byte 3 of node %d is not zero' % j)
            if off + 4 * k > len(data):
                raise Bad('list of node %d past the end' % j)
            padding_is_zero(data, off, 4 * k)
            if off != expected_off:
                raise Bad('list of node %d at %d, not at %d' % (j, off, expected_off))
            expected_off += (4 * k + 7) // 8 * 8
            nodes.append({'type': typ, 'offset': off, 'arcs': list(struct.unpack_from('<%dI' % k, data, off))})
        out['nodes'] = nodes
    elif h['type'] == 'POL':
        a = int(arc_count)
        out['sides'] = [list(take(data, SIDES, 48 + 8 * k)) for k in range(a)]
        polygons = []
        for i in range(n):
            r = take(data, POLYGON, 48 + 8 * a + 64 * i)
            entries, off = r[4], r[7]
            if entries:
                if off + 5 * entries > len(data):
                    raise Bad('list of polygon %d past the end' % i)
                padding_is_zero(data, off, 5 * entries)
            polygons.append({'extent': list(r[0:4]), 'outer_entries': r[5], 'rings': r[6], 'offset': off,
                             'perimeter': r[8], 'area': r[9],
                             'list': [list(ENTRY.unpack_from(data, off + 5 * e)) for e in range(entries)]})
        out['polygons'] = polygons
    else:
        raise Bad('unknown type %r' % h['type'])
    return out


def pad8(b):
    return b + b'\0' * (-len(b) % 8)


def head(t, flags, extent, n):
    return HEADER.pack(t, b' 1.1', flags, *extent, n, b'\0\0\0\0')


def write(folder, base):
    p = folder + '/' + base
    # Points with Z: the first one value, the second none, the third one value shared (count -1).
    pts = [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0)]
    pz = [(1, [7.5]), (0, []), (-1, [-2.25])]
    body = b''.join(struct.pack('<dd', *q) for q in pts)
    start = 48 + len(body)
    first = start + 32 + 24 * len(pts)
    recs, vals = b'', b''
    for c, zs in pz:
        off = first + len(vals) if c else 0xFFFFFFFF
        lo, hi = (min(zs), max(zs)) if zs else (0.0, 0.0)
        recs += ZREC.pack(lo, hi, c, off)
        vals += struct.pack('<%dd' % len(zs), *zs)
    with open(p + '.pnt', 'wb') as f:
        f.write(head(b'PNT', 0x10, (1, 5, 2, 6), 3) + body + b'\0' * 16 + struct.pack('<dd', -2.25, 7.5) + recs + vals)

    # Three arcs between nodes 0 (0,0), 1 (10,0) and 2 (10,10), with a gap of 16 zero bytes before the vertices.
    arcs = [([(0, 0), (5, 0), (10, 0)], 0, 1, [1.0, 9.0, 2.0]),
            ([(10, 0), (10, 10)], 1, 2, [3.0, 4.0]),
            ([(10, 10), (0, 0)], 2, 0, None)]
    vstart = 48 + 56 * len(arcs) + 16
    recs, verts = b'', b''
    for pts_, a, b, _ in arcs:
        xs, ys = [q[0] for q in pts_], [q[1] for q in pts_]
        length = sum(((pts_[k + 1][0] - pts_[k][0]) ** 2 + (pts_[k + 1][1] - pts_[k][1]) ** 2) ** 0.5
                     for k in range(len(pts_) - 1))
        recs += ARC.pack(min(xs), max(xs), min(ys), max(ys), len(pts_), vstart + len(verts), a, b, length)
        verts += b''.join(struct.pack('<dd', *q) for q in pts_)
    zstart = vstart + len(verts)
    first = zstart + 32 + 24 * len(arcs)
    zrecs, zvals = b'', b''
    for _, _, _, zs in arcs:
        if zs is None:
            zrecs += ZREC.pack(0.0, 0.0, 0, 0xFFFFFFFF)
        else:
            zrecs += ZREC.pack(min(zs), max(zs), 1, first + len(zvals))
            zvals += struct.pack('<%dd' % len(zs), *zs)
    with open(p + '.arc', 'wb') as f:
        f.write(head(b'ARC', 0x13, (0, 10, 0, 10), 3) + recs + b'\0' * 16 + verts + b'\0' * 16 +
                struct.pack('<dd', 1.0, 9.0) + zrecs + zvals)

    # Nodes: each joins two arcs (line nodes); lists padded to 8 bytes.
    lists = [[0, 2], [0, 1], [1, 2]]
    lstart = 48 + 8 * len(lists)
    recs, block = b'', b''
    for l in lists:
        recs += NODE.pack(len(l), 1, 0, lstart + len(block))
        block += pad8(struct.pack('<%dI' % len(l), *l))
    with open(p + '.nod', 'wb') as f:
        f.write(head(b'NOD', 0x03, (0, 10, 0, 10), 3) + recs + block)

    # Polygons: 0 outside, 1 the triangle; arc 2 runs backwards around polygon 1 seen clockwise.
    sides = [(0, 1), (0, 1), (0, 1)]
    plists = [[(0x00, 0), (0x00, 1), (0x02, 2)], [(0x05, 2), (0x05, 1), (0x07, 0)]]
    a, npol = len(arcs), len(plists)
    lstart = 48 + 8 * a + 64 * npol
    recs, block = b'', b''
    for i, l in enumerate(plists):
        recs += POLYGON.pack(0, 10, 0, 10, len(l), len(l) if i else -1, 1, lstart + len(block),
                             20 + 200 ** 0.5, 50.0 if i else -50.0)
        block += pad8(b''.join(ENTRY.pack(*e) for e in l))
    with open(p + '.pol', 'wb') as f:
        f.write(head(b'POL', 0x03, (0, 10, 0, 10), npol) + b''.join(SIDES.pack(*s) for s in sides) + recs + block)
    return {'pnt': decode(p + '.pnt'), 'arc': decode(p + '.arc'), 'nod': decode(p + '.nod'),
            'pol': decode(p + '.pol', a)}


def write_pol(path, desc):
    sides, pols = desc['sides'], desc['polygons']
    a, npol = len(sides), len(pols)
    lstart = 48 + 8 * a + 64 * npol
    recs, block = b'', b''
    for p in pols:
        l = p['list']
        recs += POLYGON.pack(*p.get('extent', [0, 0, 0, 0]), len(l), p.get('outer', -1), p.get('rings', 1),
                             lstart + len(block), p.get('perimeter', 0.0), p.get('area', 0.0))
        block += pad8(b''.join(ENTRY.pack(*e) for e in l))
    with open(path, 'wb') as f:
        f.write(head(b'POL', desc.get('flags', 3), desc.get('extent', [0, 0, 0, 0]), npol) +
                b''.join(SIDES.pack(*s) for s in sides) + recs + block)
    return decode(path, a)


def node_type(e, d):
    if e >= 3:
        return 0
    if e in (1, 2) and d == 2:
        return 1
    if e in (1, 2) and d == 1:
        return 3 if e == 1 else 2
    raise Bad('no node type for %d ends of %d arcs' % (e, d))


def nodes_of_ends(ends, group):
    order = sorted(range(len(ends)), key=lambda i: (ends[i][0], ends[i][1])) if group else range(len(ends))
    order = list(order)
    nodes, of_arc = [], {}
    k = 0
    while k < len(order):
        first = ends[order[k]]
        g = k + 1
        while group and g < len(order) and ends[order[g]][0] == first[0] and ends[order[g]][1] == first[1]:
            g += 1
        arcs = []
        for i in order[k:g]:
            x, y, end, arc = ends[i]
            if arc not in arcs:
                arcs.append(arc)
            of_arc.setdefault(arc, [None, None])[end] = len(nodes)
        nodes.append({'type': node_type(g - k, len(arcs)), 'arcs': arcs})
        k = g
    return {'nodes': nodes, 'arcs': [of_arc[a] for a in sorted(of_arc)]}


def mismatches(expected, got, where='$'):
    if isinstance(expected, dict):
        if not isinstance(got, dict):
            return ['%s: expected an object, found %r' % (where, got)]
        out = []
        for k, v in expected.items():
            out += mismatches(v, got.get(k), where + '.' + k) if k in got else ['%s.%s: missing' % (where, k)]
        return out
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return ['%s: expected %r, found %r' % (where, expected, got)]
        return [m for i, (e, g) in enumerate(zip(expected, got)) for m in mismatches(e, g, '%s[%d]' % (where, i))]
    return [] if expected == got else ['%s: expected %r, found %r' % (where, expected, got)]


def main(argv):
    try:
        if argv[1] == 'decode':
            print(json.dumps(decode(argv[2], argv[3] if len(argv) > 3 else None)))
        elif argv[1] == 'match':
            found = mismatches(json.loads(argv[-1]), decode(argv[2], argv[3] if len(argv) > 4 else None))
            print('\n'.join(found) if found else 'match')
            return 1 if found else 0
        elif argv[1] == 'nodes':
            print(json.dumps(nodes_of_ends(json.load(open(argv[2])), len(argv) > 3 and argv[3] == 'group')))
        elif argv[1] == 'write':
            print(json.dumps(write(argv[2], argv[3])))
        elif argv[1] == 'pol':
            for k in range(2, len(argv) - 1, 2):
                print(json.dumps(write_pol(argv[k], json.loads(argv[k + 1]))))
        else:
            raise SystemExit(__doc__)
    except (Bad, struct.error) as e:
        print('bad file: %s' % e, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
