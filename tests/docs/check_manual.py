#!/usr/bin/env python3
"""The built manual as a reader follows it: every link between its pages and every picture resolves
(a link to a place on a page finds that place), and every screenshot the script makes was made in
each manual's language and appears in that manual.

usage: check_manual.py MANUAL_DIR SCREENSHOT_NAME...
       check_manual.py --without-screenshots MANUAL_DIR   (a build that makes none)
"""
import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []  # (attribute, value)

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("id", "name") and value:
                self.ids.add(value)
            if (tag == "a" and name == "href") or (tag in ("img", "link") and name in ("src", "href")):
                if value:
                    self.links.append((tag, value))


def parse(path):
    p = Page()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    return p


def main():
    args = sys.argv[1:]
    with_screenshots = not (args and args[0] == "--without-screenshots")
    if not with_screenshots:
        args = args[1:]
    root, shots = args[0], args[1:]
    faults = []
    pages = {}
    for dirpath, _, files in os.walk(root):
        for f in files:
            if f.endswith(".html"):
                path = os.path.normpath(os.path.join(dirpath, f))
                pages[path] = parse(path)
    if not pages:
        print(f"FAIL: no pages under {root}")
        return 1
    for path, page in sorted(pages.items()):
        rel = os.path.relpath(path, root)
        for tag, value in page.links:
            url = urllib.parse.urlsplit(value)
            if url.scheme or url.netloc:
                continue  # web addresses are not checked here
            if tag == "img" and not with_screenshots:
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), urllib.parse.unquote(url.path))) \
                if url.path else path
            if not os.path.isfile(target):
                faults.append(f"{rel}: <{tag}> {value}: no file {os.path.relpath(target, root)}")
                continue
            if url.fragment:
                if target not in pages:
                    faults.append(f"{rel}: {value}: a place in a file that is not a page")
                elif url.fragment not in pages[target].ids:
                    faults.append(f"{rel}: {value}: no place #{url.fragment} on that page")
    # every screenshot made for each manual and shown on one of its pages: the Russian pictures in
    # images/, another language's in images/<language>/
    for lang in sorted(d for d in os.listdir(root) if os.path.isfile(os.path.join(root, d, "index.html"))):
        folder = os.path.join(root, "images") if lang == "ru" else os.path.join(root, "images", lang)
        shown = set()
        for path, page in pages.items():
            if os.path.dirname(path) == os.path.normpath(os.path.join(root, lang)):
                shown |= {os.path.normpath(os.path.join(os.path.dirname(path), v)) for t, v in page.links if t == "img"}
        for name in shots:
            picture = os.path.normpath(os.path.join(folder, f"{name}.png"))
            if picture not in shown:
                faults.append(f"screenshot {os.path.relpath(picture, root)} appears on no page of the {lang} manual")
            if not os.path.isfile(picture):
                faults.append(f"screenshot {os.path.relpath(picture, root)} was not made")
    for fault in faults:
        print("FAIL:", fault)
    print(f"{len(pages)} pages, {sum(len(p.links) for p in pages.values())} links and pictures checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
