#!/usr/bin/env python3
"""The symbol check: reads the symbols of every layer library with nm and fails, naming the layer, the symbol
and the layer that defines it, on a symbol that a layer takes (leaves undefined) from a layer above it. The
include check (check-layers.py) sees only #include lines; a declaration copied by hand, or a header of one
layer declaring what another defines, links anyway with a linker that resolves in any order (mold), and
fails only with one that reads each static library once, in order. It also fails on a function or variable
that two layers both define (not inline): a program linking both takes either, and one layer's callers then
run the other's code.

    scripts/check-layer-symbols.py NM LAYER=LIBRARY...

The layers are given lowest first (compat, then the order of cmake/layers.cmake). A library is static (an
archive: its members' undefined symbols less those the archive defines itself) or shared (its dynamic
symbols, nm -D).
"""
import subprocess
import sys


def symbols(nm, library, *options, strong_only=False):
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
        # Strong global definitions: code, data, read-only data, zeroed data (inline and template code is
        # weak, W or V; local names are lower case).
        if strong_only and fields[1] not in ('T', 'D', 'R', 'B'):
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

    # A test's stand-in for an outside library (a driver) defines that library's names on purpose: only the
    # layers of cmake/layers.cmake and compat are compared.
    strong = [symbols(nm, library, '--defined-only', strong_only=True) for _, library in layers]
    first = {}
    for rank, names in enumerate(strong):
        for symbol in sorted(names):
            if symbol.startswith('_') and not symbol.startswith('_Z'):
                continue  # the linker's own (_init, _fini, _edata, ...)
            if symbol in first:
                faults.append(f'{layers[rank][0]}: defines {demangle([symbol])[0]}, which {layers[first[symbol]][0]} '
                              'defines too')
            else:
                first[symbol] = rank

    for fault in faults:
        print(fault)
    order = ' < '.join(layer for layer, _ in layers)
    if faults:
        print(f'{len(faults)} symbols taken against the layer order or defined twice ({order})')
        sys.exit(1)
    print(f'{len(layers)} layer libraries, no symbol taken against their order ({order})')


main()
