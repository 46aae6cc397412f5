#!/usr/bin/env python3
"""Lists the phrases the program shows through platform::Tr(), for the language files.

usage: phrases.py SOURCE_DIR OUTPUT [DEPFILE]

A phrase is a string literal the code translates where it shows it:
    Tr(QStringLiteral("...")), Tr(u"..."_s), Tr("...")
or one it keeps to translate later, marked where it is written:
    Phrase("...")
Adjacent literals ("a" "b") make one phrase; C escapes (\\n, \\", \\\\, \\t) are read as the compiler
reads them. The tests, the benchmarks and the build folders are not read.

OUTPUT gets one C string literal per line (UTF-8), to be #included into an array; it is rewritten
only when its contents change, so a build that changed no phrase compiles nothing again.
"""
import os
import re
import sys

SKIP_DIRS = {'tests', 'bench', 'docs', 'templates', 'packaging', 'scripts', 'cmake', 'simulator', 'lorikctl'}
CALL = re.compile(r'\b(?:Tr|Phrase)\(\s*(?:QStringLiteral\(\s*|u8?(?=")|)(?P<lits>"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*)')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', '\\': '\\', "'": "'", '?': '?', '0': '\0'}


def unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == 'x':
            j = i + 2
            while j < len(body) and body[j] in '0123456789abcdefABCDEF':
                j += 1
            out.append(chr(int(body[i + 2:j], 16)))
            i = j
        else:
            out.append(ESCAPES.get(n, n))
            i += 2
    return ''.join(out)


def escape(text):
    s = text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t')
    return '"' + s.replace('\r', '\\r') + '"'


def strip_comments(code):
    # line comments outside string literals; enough for the way the sources are written
    out = []
    for line in code.split('\n'):
        in_str, i = False, 0
        while i < len(line):
            c = line[i]
            if in_str:
                if c == '\\':
                    i += 1
                elif c == '"':
                    in_str = False
            elif c == '"':
                in_str = True
            elif line.startswith('//', i):
                line = line[:i]
                break
            i += 1
        out.append(line)
    return '\n'.join(out)


def sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        top = rel.split(os.sep)[0]
        if rel != '.' and (top in SKIP_DIRS or top.startswith('.') or top.startswith('build')):
            dirnames[:] = []
            continue
        for name in sorted(filenames):
            if name.endswith(('.cpp', '.h')):
                yield os.path.join(dirpath, name)
        dirnames.sort()


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    root, output = sys.argv[1], sys.argv[2]
    phrases, seen, files = [], set(), []
    for path in sources(root):
        files.append(path)
        with open(path, encoding='utf-8') as f:
            code = strip_comments(f.read())
        for m in CALL.finditer(code):
            text = ''.join(unescape(b) for b in LITERAL.findall(m.group('lits')))
            if text and text not in seen:
                seen.add(text)
                phrases.append(text)
    content = ''.join(escape(p) + ',\n' for p in phrases)
    old = None
    if os.path.exists(output):
        with open(output, encoding='utf-8') as f:
            old = f.read()
    if old != content:
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        with open(output, 'w', encoding='utf-8') as f:
            f.write(content)
    if len(sys.argv) == 4:
        with open(sys.argv[3], 'w', encoding='utf-8') as f:
            f.write(output.replace(' ', '\\ ') + ': ' + ' '.join(p.replace(' ', '\\ ') for p in files) + '\n')


if __name__ == '__main__':
    main()
