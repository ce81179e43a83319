#!/usr/bin/env python3
"""The string-table generator accepts well-formed language files and refuses
broken ones with a message naming the file, the line and the id.

    gen_strings_test.py <gen-strings.py> <01-en.txt>
"""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None
ENGLISH = None


def english_lines():
    with open(ENGLISH, encoding="utf-8") as f:
        return f.read().split("\n")


def translation(lines_from_english, count=136, header="# 02 Français (French)"):
    """A French file made of the English texts 0 to count-1."""
    out = [header]
    for line in lines_from_english:
        if line and not line.startswith("#") and int(line.split("\t", 1)[0]) < count:
            out.append(line)
    return out


def line_of(lines, ident):
    """1-based line number of id `ident` in `lines`."""
    for n, line in enumerate(lines, start=1):
        if line.startswith("%d\t" % ident):
            return n
    raise KeyError(ident)


def replace(lines, ident, text):
    n = line_of(lines, ident)
    lines[n - 1] = "%d\t%s" % (ident, text)
    return lines


class GeneratorTest(unittest.TestCase):
    def run_generator(self, files):
        """files: name -> bytes. Returns (status, stderr, generated C++)."""
        with tempfile.TemporaryDirectory() as tmp:
            paths = []
            for name, data in files.items():
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(data)
                paths.append(path)
            out = os.path.join(tmp, "out.cpp")
            r = subprocess.run([sys.executable, GENERATOR, "--out", out] + paths,
                               capture_output=True, text=True)
            code = None
            if os.path.exists(out):
                with open(out, encoding="utf-8") as f:
                    code = f.read()
            return r.returncode, r.stderr, code

    def english(self):
        return "\n".join(english_lines()).encode("utf-8")

    def test_accepts_english_with_a_translation_and_falls_back_for_the_rest(self):
        fr = replace(translation(english_lines()), 37, 'Rechercher "vite" \\\\ \\t')
        status, err, code = self.run_generator({"01-en.txt": self.english(),
                                                "02-fr.txt": "\n".join(fr).encode("utf-8")})
        self.assertEqual(status, 0, err)
        self.assertIn('{37, IMAGOTWIN_UI_TEXT("Rechercher \\"vite\\" \\\\ \\t")}', code)
        self.assertIn("{kStrings02, 136, true},  // fr", code)
        self.assertIn("{kStrings01, 149, false},  // de: no file, English", code)
        self.assertIn('{35, IMAGOTWIN_UI_TEXT("Drag and drop folders here \\u2013 or choose \\u201CAdd folder\\u201D")}',
                      code)

    def test_refuses_broken_files(self):
        en = english_lines()
        cases = [
            # (what, French lines, expected fragment of the message, id or None)
            ("directive of another type",
             lambda: replace(translation(en), 72, "Déplacer %d fichier(s) ?"), "directives differ", 72),
            ("directives in another order",
             lambda: replace(translation(en), 66, "%ls · %zu groupe(s), %zu fichier(s)"), "directives differ", 66),
            ("directive missing",
             lambda: replace(translation(en), 51, "%ls : %zu"), "directives differ", 51),
            ("narrow string for a wide one",
             lambda: replace(translation(en), 80, "Exporté : %s"), "directives differ", 80),
            ("lone percent sign",
             lambda: replace(translation(en), 27, "ou 100 %"), "no printf directive", 27),
            ("percent sign read as a directive",
             lambda: replace(translation(en), 27, "à 100 % des cas"), "directives differ", 27),
            ("id missing",
             lambda: [l for l in translation(en) if not l.startswith("57\t")], "missing", 57),
            ("id beyond the language's range",
             lambda: translation(en) + ["136\tMise à jour"], "out of range", 136),
            ("id duplicated",
             lambda: translation(en) + ["12\tMSSIM encore"], "duplicated", 12),
            ("line without a TAB",
             lambda: translation(en) + ["12 MSSIM"], "expected a decimal id", None),
            ("empty text",
             lambda: replace(translation(en), 20, ""), "empty", 20),
            ("wrong header",
             lambda: ["# 03 Español (Spanish)"] + translation(en)[1:], "first line", None),
        ]
        for what, make, fragment, ident in cases:
            with self.subTest(what):
                lines = make()
                status, err, code = self.run_generator({"01-en.txt": self.english(),
                                                        "02-fr.txt": "\n".join(lines).encode("utf-8")})
                self.assertEqual(status, 1, what)
                self.assertIsNone(code, "nothing may be generated")
                self.assertIn("02-fr.txt", err)
                self.assertIn(fragment, err)
                if ident is not None:
                    self.assertIn("id %d" % ident, err)
                    if fragment != "missing":
                        self.assertIn("02-fr.txt:%d: id %d" % (line_of(lines, ident) if fragment != "duplicated"
                                                                else len(lines), ident), err)

    def test_refuses_invalid_utf8_and_a_byte_order_mark(self):
        en = english_lines()
        lines = translation(en)
        n = line_of(lines, 40)
        data = "\n".join(lines).encode("utf-8").replace("40\tPath".encode(), b"40\tChemin \xff")
        status, err, _ = self.run_generator({"01-en.txt": self.english(), "02-fr.txt": data})
        self.assertEqual(status, 1)
        self.assertIn("02-fr.txt:%d: not valid UTF-8" % n, err)

        status, err, _ = self.run_generator({"01-en.txt": self.english(),
                                             "02-fr.txt": b"\xef\xbb\xbf" + "\n".join(lines).encode("utf-8")})
        self.assertEqual(status, 1)
        self.assertIn("02-fr.txt:1: starts with a byte-order mark", err)

    def test_refuses_a_broken_english_table_and_unknown_file_names(self):
        en = english_lines() + ["149\tExtra"]
        status, err, _ = self.run_generator({"01-en.txt": "\n".join(en).encode("utf-8")})
        self.assertEqual(status, 1)
        self.assertIn("01-en.txt:%d: id 149: out of range" % len(en), err)

        status, err, _ = self.run_generator({"01-en.txt": self.english(), "02-xx.txt": b"# 02 X\n"})
        self.assertEqual(status, 1)
        self.assertIn("02-xx.txt: not a language file name", err)

        status, err, _ = self.run_generator({"00-de.txt": b"# 00 Deutsch (German)\n0\tImagotwin\n"})
        self.assertEqual(status, 1)
        self.assertIn("01-en.txt is required", err)


if __name__ == "__main__":
    GENERATOR, ENGLISH = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
