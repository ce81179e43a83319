#!/usr/bin/env python3
"""Compiles the UI string files (ui/strings/NN-code.txt) into the C++ table
`UiStringTable` (see ui/ui_text.h), after checking every file.

    gen-strings.py --out ui_strings.cpp ui/strings/00-de.txt ui/strings/01-en.txt ...

File format: UTF-8 without byte-order mark; the first line is the comment
"# NN Name"; then one string per line: decimal id, one TAB, the text, where
"\\n" is a line break, "\\t" a tab and "\\\\" a backslash. Empty lines and lines
starting with "#" are ignored. German and English carry ids 0-148, the other
languages 0-135.

A file is refused (exit status 1, one message per fault naming file, line and
id) when it is not valid UTF-8, when an id is malformed, out of range,
duplicated or missing, or when a text's printf directives differ in order or
type from the English text of the same id: callers pass the arguments in the
English order, so a translation that reorders them would print the wrong value
or read a number as a text pointer.

Languages without a file get the English table (the build system warns).
"""

import argparse
import os
import re
import sys

LANGUAGE_CODES = [
    "de", "en", "fr", "es", "hu", "pt", "nl", "ru", "zh-hans", "zh-hant", "hi", "ja", "it",
    "tr", "ar", "ko", "sl", "bg", "pl", "sv", "ur", "bn", "vi", "sw", "id", "no", "da", "cs",
    "el", "ro", "sk", "fi", "th", "uz", "hr", "lv", "et",
]
ENGLISH = 1
FULL_COUNT = 149        # German and English: ids 0-148
TRANSLATED_COUNT = 136  # every other language: ids 0-135

# The directive grammar the formatter in ui/ui_text.cpp understands.
DIRECTIVE = re.compile(r"%([-+ #0]*)(\*|\d+)?(?:\.(\*|\d*))?(hh|h|ll|l|z|j|t)?([diuxXocs%])")
CONVERSION_CLASS = {"d": "int", "i": "int", "u": "uint", "x": "uint", "X": "uint", "o": "uint",
                    "c": "char", "s": "text"}


class Fault(Exception):
    pass


def directives(text):
    """The directives of a text in order, as (argument types, spelling) pairs,
    e.g. [(("z:uint",), "%zu"), (("l:text",), "%ls")]. Raises ValueError at the
    first "%" that starts no valid directive."""
    found = []
    pos = 0
    while True:
        pos = text.find("%", pos)
        if pos < 0:
            return found
        m = DIRECTIVE.match(text, pos)
        if not m:
            raise ValueError("'%s' is no printf directive (write %%%% for a percent sign)"
                             % text[pos:pos + 4])
        _, width, precision, length, conv = m.groups()
        if conv != "%":
            types = []
            if width == "*":
                types.append(":int")
            if precision == "*":
                types.append(":int")
            types.append("%s:%s" % (length or "", CONVERSION_CLASS[conv]))
            found.append((tuple(types), m.group(0)))
        pos = m.end()


def spell(found):
    return " ".join(s for _, s in found) if found else "none"


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in "nt\\":
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class LanguageFile:
    def __init__(self, path, index):
        self.path = path
        self.index = index
        self.count = FULL_COUNT if index in (0, ENGLISH) else TRANSLATED_COUNT
        self.texts = {}   # id -> text
        self.lines = {}   # id -> line number
        self.faults = []

    def fault(self, line, ident, message):
        where = self.path
        if line is not None:
            where += ":%d" % line
        if ident is not None:
            where += ": id %d" % ident
        self.faults.append("%s: %s" % (where, message))

    def read(self):
        with open(self.path, "rb") as f:
            data = f.read()
        if data.startswith(b"\xef\xbb\xbf"):
            self.fault(1, None, "starts with a byte-order mark; save as UTF-8 without BOM")
            data = data[3:]
        raw_lines = data.split(b"\n")
        first_content_seen = False
        for number, raw in enumerate(raw_lines, start=1):
            if raw.endswith(b"\r"):
                raw = raw[:-1]
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                self.fault(number, None, "not valid UTF-8 (byte 0x%02X at column %d)"
                           % (raw[e.start], e.start + 1))
                continue
            if not first_content_seen:
                first_content_seen = True
                m = re.match(r"# (\d\d) \S", line)
                if not m or int(m.group(1)) != self.index:
                    self.fault(number, None, "the first line must be the comment '# %02d <language name>'"
                               % self.index)
                    if not line.startswith("#"):
                        self.parse_entry(number, line)
                continue
            if line == "" or line.startswith("#"):
                continue
            self.parse_entry(number, line)
        for ident in range(self.count):
            if ident not in self.texts:
                self.fault(None, ident, "missing (this language needs ids 0 to %d)" % (self.count - 1))

    def parse_entry(self, number, line):
        m = re.fullmatch(r"(\d+)\t(.*)", line)
        if not m:
            self.fault(number, None, "expected a decimal id, one TAB and the text")
            return
        ident = int(m.group(1))
        text = m.group(2)
        if ident >= self.count:
            self.fault(number, ident, "out of range (this language has ids 0 to %d)" % (self.count - 1))
            return
        if ident in self.texts:
            self.fault(number, ident, "duplicated (first on line %d)" % self.lines[ident])
            return
        bad = [c for c in text if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F]
        if bad:
            self.fault(number, ident, "contains the control character U+%04X (write \\t or \\n)" % ord(bad[0]))
            return
        if text == "":
            self.fault(number, ident, "the text is empty")
            return
        self.texts[ident] = unescape(text)
        self.lines[ident] = number


def check_directives(lang, english):
    for ident, text in sorted(lang.texts.items()):
        try:
            got = directives(text)
        except ValueError as e:
            lang.fault(lang.lines[ident], ident, str(e))
            continue
        if lang is english or ident not in english.texts:
            continue
        try:
            want = directives(english.texts[ident])
        except ValueError:
            continue  # reported for the English file
        if [t for t, _ in got] != [t for t, _ in want]:
            lang.fault(lang.lines[ident], ident,
                       "printf directives differ from English: expected [%s], found [%s]"
                       % (spell(want), spell(got)))


def cpp_literal(text):
    out = []
    for c in text:
        o = ord(c)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif 0x20 <= o < 0x7F:
            out.append(c)
        elif o < 0x10000:
            out.append("\\u%04X" % o)
        else:
            out.append("\\U%08X" % o)
    return 'IMAGOTWIN_UI_TEXT("%s")' % "".join(out)


def generate(languages):
    out = ["// Generated by scripts/gen-strings.py from ui/strings/*.txt; edit those files instead.",
           '#include "ui/ui_text.h"', "", "namespace imagotwin {", "", "namespace {", ""]
    for index in sorted(languages):
        lang = languages[index]
        out.append("const UiStringEntry kStrings%02d[] = {  // %s" % (index, os.path.basename(lang.path)))
        for ident in range(lang.count):
            out.append("    {%d, %s}," % (ident, cpp_literal(lang.texts[ident])))
        out.append("};")
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const UiLanguageStrings UiStringTable[kUiLanguageCount] = {")
    for index, code in enumerate(LANGUAGE_CODES):
        if index in languages:
            out.append("    {kStrings%02d, %d, true},  // %s" % (index, languages[index].count, code))
        else:
            out.append("    {kStrings%02d, %d, false},  // %s: no file, English" % (ENGLISH, FULL_COUNT, code))
    out.append("};")
    out.append("")
    out.append("}  // namespace imagotwin")
    return "\n".join(out) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description="Check and compile the UI string tables.")
    parser.add_argument("--out", help="C++ file to write (omit to only check)")
    parser.add_argument("files", nargs="+", help="ui/strings/NN-code.txt files")
    args = parser.parse_args(argv)

    faults = []
    languages = {}
    for path in args.files:
        name = os.path.basename(path)
        m = re.fullmatch(r"(\d\d)-([a-z-]+)\.txt", name)
        if not m or int(m.group(1)) >= len(LANGUAGE_CODES) or LANGUAGE_CODES[int(m.group(1))] != m.group(2):
            faults.append("%s: not a language file name (expected NN-code.txt, e.g. 02-fr.txt)" % path)
            continue
        index = int(m.group(1))
        if index in languages:
            faults.append("%s: language %02d is given twice" % (path, index))
            continue
        lang = LanguageFile(path, index)
        lang.read()
        languages[index] = lang

    english = languages.get(ENGLISH)
    if english is None:
        faults.append("the English table 01-en.txt is required: it is the reference and the fallback")
    else:
        for lang in languages.values():
            check_directives(lang, english)
    for index in sorted(languages):
        faults.extend(languages[index].faults)

    if faults:
        for f in faults:
            print("error: " + f, file=sys.stderr)
        print("error: %d fault(s) in the UI string tables; nothing generated" % len(faults), file=sys.stderr)
        return 1

    if args.out:
        tmp = args.out + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as f:
            f.write(generate(languages))
        os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
