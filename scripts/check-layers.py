#!/usr/bin/env python3
"""The include check: reads every #include "folder/..." line of include/ and compat/ and fails, naming file and
line and the two folders, on an include against the layer order of cmake/layers.cmake (a folder includes only
folders below it; compat/ includes none of include/). A folder of include/ missing from the order fails too: a
new subsystem's folder gets its place before its code lands.

    scripts/check-layers.py [SOURCE_DIR]
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))

# The order, as the build reads it: the words of the set(...) block, comments left out.
with open(os.path.join(root, 'cmake', 'layers.cmake'), encoding='utf-8') as f:
    layers_cmake = re.sub(r'#[^\n]*', '', f.read())


def cmake_list(name):
    block = re.search(r'set\(' + name + r'\b(.*?)\)', layers_cmake, re.S)
    if not block:
        sys.exit(f'cmake/layers.cmake: no set({name} ...)')
    return block.group(1).split()


layers = cmake_list('TALVERA_LAYERS')
rank = {layer: i for i, layer in enumerate(layers)}

include_line = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
faults = []
for folder in sorted(os.listdir(os.path.join(root, 'include'))):
    if os.path.isdir(os.path.join(root, 'include', folder)) and folder not in rank:
        faults.append(f'include/{folder}: folder without a place in the layer order (cmake/layers.cmake)')

for top in ('compat', 'include'):
    for folder, subfolders, files in os.walk(os.path.join(root, top)):
        subfolders.sort()
        for name in sorted(files):
            if not name.endswith(('.h', '.hpp', '.c', '.cpp', '.inc')):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, '/')
            parts = relative.split('/')
            layer = parts[1] if top == 'include' else 'compat'
            layer_rank = rank.get(layer, -1)
            with open(path, encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = include_line.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if target != layer and target in rank and rank[target] > layer_rank:
                        faults.append(f'{relative}:{number}: {layer} includes {target}, a layer above it: '
                                      f'{line.strip()}')

for fault in faults:
    print(fault)
if faults:
    print(f'{len(faults)} faults against the layer order (compat < {" < ".join(layers)})')
    sys.exit(1)
print(f'{len(layers)} layers, no include against their order')
