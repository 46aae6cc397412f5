#!/usr/bin/env python3
"""Checks that every include of the program's own code runs downwards.

The libraries are read from the lorik_library() calls of the CMake files: a file belongs to the
library whose folder holds it, and may include a header of its own library or of a library that
its library links, directly or through others. An include of any other of the program's headers
runs from a lower layer to a higher one (or sideways) and is reported. The library graph itself
must have no cycle. Exit status 1 when anything is reported.
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
call = re.compile(r'lorik_library\(\s*(\w+)(.*?)\)', re.S)

libs = {}     # name -> set of linked lorik libraries
folders = {}  # folder (relative) -> library
for dirpath, dirnames, filenames in os.walk(root):
    dirnames[:] = [d for d in dirnames if not d.startswith(('.', 'build')) and d != 'tests']
    if 'CMakeLists.txt' not in filenames:
        continue
    text = open(os.path.join(dirpath, 'CMakeLists.txt'), encoding='utf-8').read()
    for name, body in call.findall(text):
        words = body.split()
        linked = set(words[words.index('LIBS') + 1:]) if 'LIBS' in words else set()
        libs[name] = {w for w in linked if w.startswith('lorik_') and w != 'lorik_options'}
        folder = os.path.relpath(dirpath, root)
        if folder in folders:
            print(f'{folder}: two libraries, {folders[folder]} and {name}')
            sys.exit(1)
        folders[folder] = name

problems = []

def reach(name, seen, path):
    for dep in libs.get(name, ()):
        if dep in path:
            problems.append('library cycle: ' + ' -> '.join(path + [dep]))
            continue
        if dep not in seen:
            seen.add(dep)
            reach(dep, seen, path + [dep])
    return seen

below = {name: reach(name, set(), [name]) | {name} for name in libs}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
for folder, name in sorted(folders.items()):
    for file in sorted(os.listdir(os.path.join(root, folder))):
        if not file.endswith(('.h', '.cpp')):
            continue
        text = open(os.path.join(root, folder, file), encoding='utf-8').read()
        for target in include.findall(text):
            owner = folders.get(os.path.dirname(target))
            if owner is None or not os.path.exists(os.path.join(root, target)):
                continue  # not a header of a library (a tool's, a generated one)
            if owner not in below[name]:
                problems.append(f'{folder}/{file} ({name}) includes {target} ({owner}), which it does not link')

for p in problems:
    print(p)
print(f'{len(folders)} libraries, {len(problems)} upward or sideways includes')
sys.exit(1 if problems else 0)
