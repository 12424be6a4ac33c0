#!/usr/bin/env python3
"""The symbol check: reads the symbols of every layer library with nm and fails, naming the layer, the symbol
and the layer that defines it, on a symbol that a layer takes (leaves undefined) from a layer above it. The
include check (check-layers.py) sees only #include lines; a declaration copied by hand, or a header of one
layer declaring what another defines, links anyway with a linker that resolves in any order (mold), and
fails only with one that reads each static library once, in order.

    scripts/check-layer-symbols.py NM LAYER=LIBRARY...

The layers are given lowest first (compat, then the order of cmake/layers.cmake). A library is static (an
archive: its members' undefined symbols less those the archive defines itself) or shared (its dynamic
symbols, nm -D).
"""
import subprocess
import sys


def symbols(nm, library, *options):
    dynamic = ('-D',) if '.so' in library.rsplit('/', 1)[-1] else ()
    run = subprocess.run([nm, *dynamic, '-P', *options, library], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f'{nm} {" ".join(dynamic + options)} {library} failed: {run.stderr.strip()}')
    names = set()
    for line in run.stdout.splitlines():
        fields = line.split()
        # Archive members appear as "library[member.o]:" lines of their own.
        if len(fields) < 2 or line.endswith(':'):
            continue
        # A shared library's names may carry a version (memcpy@GLIBC_2.14, name@@VERSION).
        names.add(fields[0].split('@')[0])
    return names


def demangle(names):
    try:
        run = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True)
        if run.returncode == 0:
            return run.stdout.splitlines()
    except OSError:
        pass
    return list(names)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    nm = sys.argv[1]
    layers = []
    for argument in sys.argv[2:]:
        layer, _, library = argument.partition('=')
        if not library:
            sys.exit(f'{argument}: expected LAYER=LIBRARY')
        layers.append((layer, library))

    defined = [symbols(nm, library, '--defined-only') for _, library in layers]
    faults = []
    for rank, (layer, library) in enumerate(layers):
        below = set().union(*defined[:rank + 1])
        taken = sorted(symbols(nm, library, '-u') - below)
        for symbol, readable in zip(taken, demangle(taken)):
            above = [layers[r][0] for r in range(rank + 1, len(layers)) if symbol in defined[r]]
            if above:
                faults.append(f'{layer}: takes {readable} from {above[0]}, a layer above it')

    for fault in faults:
        print(fault)
    order = ' < '.join(layer for layer, _ in layers)
    if faults:
        print(f'{len(faults)} symbols taken against the layer order ({order})')
        sys.exit(1)
    print(f'{len(layers)} layer libraries, no symbol taken against their order ({order})')


main()
