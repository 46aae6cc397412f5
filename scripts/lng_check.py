#!/usr/bin/env python3
"""Compares a language file with the texts the program has.

usage: lng_check.py [--generated FILE] LORIKWS LANGUAGE_FILE

Runs LORIKWS with the "save_lng" switch (offscreen, with a temporary home), which writes
soft_generated.lng into the program's folder: every text id of the main window and every phrase,
each with its Russian text. Then lists the ids the language file lacks (with the Russian text to
translate, ready to paste under [Translate]) and the ids it holds that the program no longer has.
With --generated an existing generated file is compared instead of running the program.
Exit status 0 when both lists are empty, 1 otherwise, 2 when the program did not write the file.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def read_lng(path):
    """The keys and values of section [Translate], as the program reads them (Windows-1251)."""
    entries = {}
    section = None
    with open(path, 'rb') as f:
        for raw in f.read().decode('cp1251').split('\n'):
            line = raw.rstrip('\r')
            t = line.strip()
            if not t or t.startswith(';'):
                continue
            if t.startswith('[') and t.endswith(']'):
                section = t[1:-1]
                continue
            if '=' in line and section == 'Translate':
                key, value = line.split('=', 1)
                entries.setdefault(key.strip(), value)
    return entries


def generate(program):
    folder = os.path.dirname(os.path.abspath(program))
    out = os.path.join(folder, 'soft_generated.lng')
    if os.path.exists(out):
        os.remove(out)
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', LORIKWS_HOME=home,
                   LORIK_SIM_DIR=os.path.join(home, 'sim'), LORIK_DESKTOP_OFF='1')
        subprocess.run([program, 'save_lng'], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=False)
    if not os.path.exists(out):
        sys.exit('%s wrote no %s' % (program, out))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--generated', help='a soft_generated.lng to compare instead of running the program')
    parser.add_argument('program')
    parser.add_argument('language_file')
    args = parser.parse_args()
    try:
        generated = read_lng(args.generated or generate(args.program))
    except SystemExit as e:
        print(e, file=sys.stderr)
        return 2
    language = read_lng(args.language_file)
    missing = [k for k in generated if k not in language]
    unknown = [k for k in language if k not in generated]
    for k in missing:
        print('missing %s=%s' % (k, generated[k]))
    for k in unknown:
        print('unknown %s=%s' % (k, language[k]))
    print('%s: %d ids, %d missing, %d unknown' % (args.language_file, len(generated), len(missing), len(unknown)))
    return 1 if missing or unknown else 0


if __name__ == '__main__':
    sys.exit(main())
