"""A small reader of QED definition text, for checking the definition files.

It follows the language as the engine reads it: "#" comments (to the end of
the line, or from "#>" to "<#"), the one-character tokens  " ; = { } *,
strings with backslash escapes (a line feed inside a string is dropped with
the blanks after it), labels of several words, nested blocks and lists.
It keeps each block as a record: a dict of lower-cased labels to values
(strings, or lists of numbers as text), with nested blocks as lists of
records under their label.  It is independent of the engine's reader and
is only as strict as the checks need.
"""
import os

SINGLE = set('";={}*')
SPACE = " \t\n\v\f"

BLOCK_KINDS = {"flag", "thing", "state", "sprite", "light", "model", "sound", "music",
               "map", "text", "texture", "detail", "generator", "finale", "line",
               "sector"}
NESTED = {"sky layer 1", "sky layer 2", "md2", "sub", "stage", "texture", "script"}


class QedError(Exception):
    pass


class Reader:
    def __init__(self, text, path):
        self.text = text.replace("\r", "")
        self.pos = 0
        self.line = 1
        self.path = path

    def error(self, msg):
        raise QedError("%s:%d: %s" % (self.path, self.line, msg))

    def _getc(self):
        if self.pos >= len(self.text):
            return ""
        c = self.text[self.pos]
        self.pos += 1
        if c == "\n":
            self.line += 1
        return c

    def _peekc(self):
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def _skip(self):
        while True:
            c = self._peekc()
            if c and c in SPACE:
                self._getc()
            elif c == "#":
                self._getc()
                if self._peekc() == ">":
                    while True:
                        c = self._getc()
                        if c == "":
                            return
                        if c == "<" and self._peekc() == "#":
                            self._getc()
                            break
                else:
                    while self._peekc() not in ("", "\n"):
                        self._getc()
            else:
                return

    def token(self):
        self._skip()
        c = self._peekc()
        if c == "":
            return None
        if c in SINGLE:
            self._getc()
            return c
        start = self.pos
        while True:
            c = self._peekc()
            if c == "" or c in SPACE or c in SINGLE or c == "#":
                break
            self._getc()
        return self.text[start:self.pos]

    def string_body(self):
        """Read a string after its opening quote."""
        out = []
        while True:
            c = self._getc()
            if c == "":
                self.error("unterminated string")
            if c == '"':
                return "".join(out)
            if c == "\\":
                n = self._peekc()
                if n == '"':
                    self._getc()
                    out.append('"')
                    continue
                if n == "\\":
                    self._getc()
                    out.append("\\")
                    continue
                out.append("\\")
                continue
            if c == "\n":
                while self._peekc() and self._peekc() in SPACE:
                    self._getc()
                continue
            out.append(c)

    def string(self):
        if self.token() != '"':
            self.error("a string was expected")
        return self.string_body()

    def expect(self, tok):
        t = self.token()
        if t != tok:
            self.error("%r expected, found %r" % (tok, t))

    def label(self):
        """Return (label, terminator) or (None, "}") at the end of a block."""
        words = []
        while True:
            t = self.token()
            if t is None:
                self.error("unexpected end of file")
            if t in ("=", "{"):
                if not words:
                    self.error("label without value")
                return " ".join(words), t
            if t == "}" and not words:
                return None, "}"
            if t == ";":
                self.error("label without value")
            words.append(t)

    def value(self):
        """A value after "=": a string, a list in braces, or a word."""
        t = self.token()
        if t == '"':
            v = self.string_body()
        elif t == "{":
            v = []
            while True:
                t = self.token()
                if t == "}":
                    break
                if t is None:
                    self.error("unexpected end of file in a list")
                v.append(t)
        else:
            v = t
        self.expect(";")
        return v

    def script(self):
        """The tokens of a finale script block, as the engine joins them."""
        parts = []
        depth = 1
        while True:
            t = self.token()
            if t is None:
                self.error("unexpected end of file in a script")
            if t == "{":
                depth += 1
            elif t == "}":
                depth -= 1
                if depth == 0:
                    break
            if t == ";":
                parts.append(";")
                continue
            if t == '"':
                parts.append('"' + self.string_body().replace('"', '""') + '"')
                continue
            parts.append(t)
        self.expect(";")
        return " ".join(parts)

    def block(self, nested_ok=True):
        rec = {"_line": self.line}
        while True:
            lab, term = self.label()
            if lab is None:
                return rec
            key = lab.lower()
            if term == "{":
                if key == "script":
                    rec["script"] = self.script()
                elif key in NESTED:
                    sub = self.block()
                    self.expect(";")
                    rec.setdefault(key, []).append(sub)
                else:
                    # A list written without "=".
                    vals = []
                    while True:
                        t = self.token()
                        if t == "}":
                            break
                        vals.append(t)
                    self.expect(";")
                    rec[key] = vals
            else:
                rec[key] = self.value()

    def values_block(self, prefix, out):
        while True:
            lab, term = self.label()
            if lab is None:
                return
            if "|" in lab:
                self.error("value labels can't hold |")
            if term == "{":
                self.values_block(prefix + lab + "|", out)
                self.expect(";")
            else:
                out.append((prefix + lab, self.value()))


def read_file(path, db, first):
    """Read one QED file into db (a dict of kind -> list of records)."""
    with open(path, encoding="latin-1") as f:
        r = Reader(f.read(), path)
    while True:
        t = r.token()
        if t is None:
            return
        low = t.lower()
        if low in ("copy", "*"):
            continue
        if low == "include":
            inc = r.string()
            r.expect(";")
            inc = inc.replace("\\", "/")
            if not os.path.isabs(inc):
                inc = os.path.join(os.path.dirname(path), inc)
            db.setdefault("_includes", []).append(inc)
        elif low == "header":
            while r.token() != "{":
                pass
            rec = r.block()
            if first:
                db["header"] = rec
        elif low in BLOCK_KINDS:
            while True:
                t = r.token()
                if t == "{":
                    break
                if t is None:
                    r.error("unexpected end of file")
            rec = r.block()
            rec["_file"] = path
            db.setdefault(low, []).append(rec)
        elif low == "values":
            while r.token() != "{":
                pass
            r.values_block("", db.setdefault("values", []))


def find_path(path):
    """The path as given, or a file whose name matches it regardless of case."""
    if os.path.exists(path):
        return path
    parent, name = os.path.split(path)
    parent = find_path(parent) if parent and parent != path else parent
    if parent and os.path.isdir(parent):
        for entry in os.listdir(parent):
            if entry.lower() == name.lower():
                return os.path.join(parent, entry)
    return None


def read_set(paths):
    """Read the files in order, each followed by the files it includes."""
    db = {}
    first = True
    for p in paths:
        real = find_path(p)
        if real is None:
            raise QedError("%s: no such definition file" % p)
        read_file(real, db, first)
        first = False
        while db.get("_includes"):
            inc = db["_includes"].pop(0)
            real = find_path(inc)
            if real is None:
                raise QedError("%s: included file not found" % inc)
            read_file(real, db, False)
    return db
