#!/usr/bin/env python3
"""Refuses the coroutine shapes that Debian's GCC 12 miscompiles (docs/async.md).

Within a full expression that holds a `co_await`:
  - a lambda with a by-value capture (anything but `&`, `&name`, `this`),
  - a braced temporary (`Type{...}`, `{...}`) outside a lambda's body,
and `co_await` in a condition (`if`, `while`, `switch`, a `for`'s test) or as
an operand of `&&`, `||` or `?:`.

The check reads the text, not the types: a by-value capture of a plain number
is refused too (name the lambda first; it costs nothing). It reads every C++
file of the tree but the build folders, or the files and folders it is given.

  check-coroutine-shapes.py [path ...]       report; exit 1 on a finding
  check-coroutine-shapes.py --self-test DIR  each fixture line marked
                                             `// refused: <kind>` must be
                                             reported with that kind, and no
                                             other line may be
"""

import os
import re
import sys

SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".hh", ".ipp")
SKIPPED_DIRS = {"build", "node_modules", ".git", "coroutine-shapes"}

BY_VALUE = "by-value capture in a co_await expression"
BRACED = "braced temporary in a co_await expression"
CONDITION = "co_await in a condition"

PUNCTUATORS = sorted(
    "... ->* <=> <<= >>= :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= ## "
    "{ } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #".split(),
    key=len,
    reverse=True,
)
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
NUMBER = re.compile(r"\.?[0-9](?:'?[0-9A-Za-z_.]|[eEpP][+-])*")
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
STRING_PREFIX = re.compile(r'(?:u8|u|U|L)?["\']')


class Token:
    __slots__ = ("text", "line")

    def __init__(self, text, line):
        self.text = text
        self.line = line


def tokenize(source):
    """Tokens of C++ source with comments, literals and preprocessor lines dropped
    (a literal stays as one placeholder token)."""
    tokens = []
    i, line, n = 0, 1, len(source)
    at_line_start = True
    while i < n:
        c = source[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "#" and at_line_start:
            # A directive, with its continuation lines.
            while i < n and source[i] != "\n":
                if source[i] == "\\" and i + 1 < n and source[i + 1] == "\n":
                    line += 1
                    i += 1
                i += 1
            continue
        at_line_start = False
        if source.startswith("//", i):
            while i < n and source[i] != "\n":
                i += 1
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += source.count("\n", i, end)
            i = end
            continue
        raw = RAW_STRING.match(source, i)
        if raw:
            close = ")" + raw.group(1) + '"'
            end = source.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            tokens.append(Token('""', line))
            line += source.count("\n", i, end)
            i = end
            continue
        literal = STRING_PREFIX.match(source, i)
        if literal:
            quote = source[literal.end() - 1]
            j = literal.end()
            while j < n and source[j] != quote and source[j] != "\n":
                j += 2 if source[j] == "\\" else 1
            tokens.append(Token('""', line))
            i = j + 1
            continue
        m = IDENT.match(source, i)
        if m:
            tokens.append(Token(m.group(0), line))
            i = m.end()
            continue
        m = NUMBER.match(source, i)
        if m:
            tokens.append(Token("0", line))
            i = m.end()
            continue
        for p in PUNCTUATORS:
            if source.startswith(p, i):
                tokens.append(Token(p, line))
                i += len(p)
                break
        else:
            i += 1
    return tokens


OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}


def matching(tokens, i):
    """Index of the closer that matches the opener at i (or the last token)."""
    depth = 0
    for j in range(i, len(tokens)):
        t = tokens[j].text
        if t in OPENERS:
            depth += 1
        elif t in CLOSERS:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens) - 1


def matching_backward(tokens, i):
    """Index of the opener that matches the closer at i (or 0)."""
    depth = 0
    for j in range(i, -1, -1):
        t = tokens[j].text
        if t in CLOSERS:
            depth += 1
        elif t in OPENERS:
            depth -= 1
            if depth == 0:
                return j
    return 0


BLOCK_LEADERS = {"else", "try", "do", "const", "override", "final", "noexcept", "volatile", "{",
                 "}", ";", ":"}


def opens_block(tokens, i):
    """Whether the `{` at i opens a statement block (not a braced initializer or a
    lambda's body, which belong to the expression around them)."""
    if i == 0:
        return True
    before = tokens[i - 1].text
    if before in BLOCK_LEADERS:
        return True
    if before == ")":
        opener = matching_backward(tokens, i - 1)
        return opener == 0 or tokens[opener - 1].text not in ("]", ">")
    return False


def opens_lambda(tokens, i):
    """Whether the `[` at i introduces a lambda (not a subscript or an attribute)."""
    if i + 1 < len(tokens) and tokens[i + 1].text == "[":
        return False
    if i == 0:
        return True
    before = tokens[i - 1].text
    if before in (")", "]", "}", ">", "[") or before in ("operator", "delete", "new"):
        return False
    if IDENT.fullmatch(before) and before not in ("return", "co_return", "co_await", "co_yield",
                                                   "throw", "case", "else", "do"):
        return False
    return True


def lambda_extent(tokens, i):
    """(end of the capture list, index of the body's `{`, index of its `}`) of the
    lambda whose introducer starts at i."""
    captures_end = matching(tokens, i)
    j = captures_end + 1
    n = len(tokens)
    if j < n and tokens[j].text == "<":
        depth = 0
        while j < n:
            if tokens[j].text == "<":
                depth += 1
            elif tokens[j].text == ">":
                depth -= 1
                if depth == 0:
                    break
            elif tokens[j].text == ">>":
                depth -= 2
                if depth <= 0:
                    break
            j += 1
        j += 1
    # Parameters, specifiers, a trailing return type, a requires clause: all
    # up to the body's brace, skipping what is bracketed.
    while j < n and tokens[j].text != "{":
        if tokens[j].text in ("(", "["):
            j = matching(tokens, j)
        elif tokens[j].text in (";", ")", "}", ","):
            return captures_end, None, captures_end
        j += 1
    if j >= n:
        return captures_end, None, captures_end
    return captures_end, j, matching(tokens, j)


def by_value_captures(tokens, start, end):
    """The captures between `[` at start and `]` at end that copy."""
    found = []
    item = []
    depth = 0
    for t in tokens[start + 1 : end] + [Token(",", tokens[end].line)]:
        if t.text in OPENERS:
            depth += 1
        elif t.text in CLOSERS:
            depth -= 1
        if t.text == "," and depth == 0:
            if item:
                texts = [x.text for x in item]
                if texts[0] != "&" and texts != ["this"]:
                    found.append(" ".join(texts))
            item = []
        else:
            item.append(t)
    return found


def statement_bounds(tokens, i):
    """(first, last) token index of the full expression around tokens[i], and the
    keyword of an enclosing condition (if, while, switch, for) if there is one."""
    condition = None
    depth = 0
    first = 0
    j = i - 1
    while j >= 0:
        t = tokens[j].text
        if depth == 0 and t in ("else", "do", "try"):
            first = j + 1
            break
        if depth == 0 and t == "}":
            opener = matching_backward(tokens, j)
            if opens_block(tokens, opener):
                first = j + 1
                break
            j = opener - 1
            continue
        if depth == 0 and t == ")":
            opener = matching_backward(tokens, j)
            if opener > 0 and tokens[opener - 1].text in ("if", "while", "switch", "for", "catch"):
                first = j + 1
                break
            j = opener - 1
            continue
        if t in CLOSERS:
            depth += 1
        elif t in OPENERS:
            if depth == 0:
                if t == "{":
                    first = j + 1
                    break
                if t == "(" and j > 0 and tokens[j - 1].text in ("if", "while", "switch", "for"):
                    keyword = tokens[j - 1].text
                    if keyword != "for" or for_test(tokens, j, i):
                        condition = keyword
                    first = j + 1
                    break
            else:
                depth -= 1
        elif t == ";" and depth == 0:
            first = j + 1
            break
        j -= 1
    depth = 0
    last = len(tokens) - 1
    j = i + 1
    while j < len(tokens):
        t = tokens[j].text
        if t in OPENERS:
            depth += 1
        elif t in CLOSERS:
            if depth == 0:
                last = j - 1
                break
            depth -= 1
        elif t == ";" and depth == 0:
            last = j - 1
            break
        j += 1
    return first, last, condition


def for_test(tokens, paren, i):
    """Whether tokens[i] stands in the test of the `for` whose `(` is at paren."""
    semicolons = 0
    depth = 0
    for j in range(paren + 1, i):
        t = tokens[j].text
        if t in OPENERS:
            depth += 1
        elif t in CLOSERS:
            depth -= 1
        elif t == ";" and depth == 0:
            semicolons += 1
    return semicolons == 1


def operand_start(tokens, first, i):
    """Where the expression that the co_await at i belongs to starts: after the
    last assignment or `return` before it at its own nesting level."""
    start = first
    depth = 0
    for j in range(first, i):
        t = tokens[j].text
        if t in OPENERS:
            depth += 1
        elif t in CLOSERS:
            depth -= 1
        elif depth == 0 and t in ("=", "return", "co_return", "+=", "-=", "|=", "&="):
            start = j + 1
    return start


def enclosing_for_test(tokens, i):
    """Whether tokens[i] stands in the test of a `for` around it."""
    depth = 0
    for j in range(i - 1, -1, -1):
        t = tokens[j].text
        if t in CLOSERS:
            depth += 1
        elif t in OPENERS:
            if depth == 0:
                return t == "(" and j > 0 and tokens[j - 1].text == "for" and for_test(tokens, j, i)
            depth -= 1
    return False


def operand_of_condition(walked, at):
    """Whether an `&&`, `||` or `?` shares a bracketed group with the co_await at
    walked[at]: every token between them nests at least as deep as the operator."""
    for k, (t, depth) in enumerate(walked):
        if t not in ("&&", "||", "?"):
            continue
        low, high = min(k, at), max(k, at)
        if all(d >= depth for (_, d) in walked[low : high + 1]):
            return True
    return False


def check(tokens):
    findings = set()
    n = len(tokens)
    for i in range(n):
        if tokens[i].text != "co_await":
            continue
        first, last, condition = statement_bounds(tokens, i)
        if condition or enclosing_for_test(tokens, i):
            findings.add((tokens[i].line, CONDITION))
        operand = operand_start(tokens, first, i)
        # The tokens of the expression, each with its nesting depth; a lambda
        # and a braced list stand as one token each.
        walked = []
        at = None
        depth = 0
        j = first
        while j <= last:
            t = tokens[j].text
            if t == "[" and opens_lambda(tokens, j):
                captures_end, body, body_end = lambda_extent(tokens, j)
                if by_value_captures(tokens, j, captures_end):
                    findings.add((tokens[j].line, BY_VALUE))
                walked.append(("lambda", depth))
                j = body_end + 1
                continue
            if t == "{":
                findings.add((tokens[j].line, BRACED))
                walked.append(("braced", depth))
                j = matching(tokens, j) + 1
                continue
            if t in CLOSERS:
                depth -= 1
            if j >= operand:
                if j == i:
                    at = len(walked)
                walked.append((t, depth))
            if t in OPENERS:
                depth += 1
            j += 1
        if at is not None and operand_of_condition(walked, at):
            findings.add((tokens[i].line, CONDITION))
    return findings


def files_under(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for root, dirs, names in os.walk(path):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    yield os.path.join(root, name)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def self_test(folder):
    expected = set()
    found = set()
    files = list(files_under([folder]))
    for path in files:
        source = read(path)
        for number, text in enumerate(source.splitlines(), 1):
            m = re.search(r"// refused: (.+)$", text)
            if m:
                expected.add((path, number, m.group(1).strip()))
        for line, kind in check(tokenize(source)):
            found.add((path, line, kind))
    kinds = {kind for (_, _, kind) in expected}
    ok = True
    for path, line, kind in sorted(expected - found):
        print(f"{path}:{line}: not refused: {kind}")
        ok = False
    for path, line, kind in sorted(found - expected):
        print(f"{path}:{line}: refused, but the shape is safe: {kind}")
        ok = False
    for kind in (BY_VALUE, BRACED, CONDITION):
        if kind not in kinds:
            print(f"the fixtures show no case of: {kind}")
            ok = False
    if not files:
        print(f"no fixtures in {folder}")
        ok = False
    if ok:
        print(f"{len(expected)} shapes refused and every safe one let through")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 2 and argv[0] == "--self-test":
        return self_test(argv[1])
    paths = argv or ["."]
    count = 0
    for path in files_under(paths):
        for line, kind in sorted(check(tokenize(read(path)))):
            print(f"{path}:{line}: {kind} (docs/async.md)")
            count += 1
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
