#!/usr/bin/env python3
"""Groups a target's sources into unity units that cannot change what any of them means.

One unit puts its files' unnamed namespaces and file-static names into one scope: two helpers of one name
would clash (a compile error) or, with other parameter types, become overloads of each other, and a call
could silently pick the other file's. A macro or a using-directive of one file would also reach the files
after it, and so would the declarations of the headers it includes. So two files share a unit only when
neither defines a file-local name the other defines, neither leaks a macro whose name the other uses, no
using-directive of one brings in a name the other uses, their using-declarations of one name name the same
thing, and no header that only one of them includes declares a name or macro the other uses (in its code,
not its comments or literals; a name used as ns::name only a declaration in ns reaches, or in a namespace
that a using-directive or an alias lets one name otherwise). A file whose file-local name is also one the
headers declare in the same namespace stays alone. Files join the first unit with room, in path order, up
to a budget of lines per unit; a file left alone then joins the smallest unit it can share, up to half a
budget more.

  unity_groups.py --target T --lines N --out FILE.cmake [--ctags PROGRAM] --headers DIR... -- SOURCES...
      writes the groups as source properties for CMake (UNITY_GROUP); files left out compile alone
  unity_groups.py --check FILE.cmake
      groups the same sources again from their current text; when the groups differ, rewrites FILE.cmake
      (so the next build configures again) and fails, as the units already configured may mix helpers
"""
import argparse
import json
import os
import re
import subprocess
import sys

LOCAL_KINDS = {"class", "struct", "union", "enum", "typedef", "function", "prototype", "variable", "enumerator"}
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)", re.M)
UNDEF = re.compile(r"^\s*#\s*undef\s+([A-Za-z_]\w*)", re.M)
USING_DECLARATION = re.compile(r"using\s+((?:::)?[A-Za-z_][\w:]*)\s*;")
IDENT = re.compile(r"[A-Za-z_]\w*")
NAMESPACE_ALIAS = re.compile(r"\bnamespace\s+\w+\s*=\s*((?:::)?\s*\w+(?:\s*::\s*\w+)*)\s*;")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


CTAGS = "ctags"  # universal-ctags: its JSON output


def ctags(paths, kinds):
    if not paths:
        return []
    out = subprocess.run([CTAGS, "--output-format=json", "--languages=C++", "--language-force=C++",
                          "--kinds-C++=" + kinds, "--fields=+sKZEf", "-f", "-"] + paths,
                         capture_output=True, text=True, check=True).stdout
    return [t for t in map(json.loads, out.splitlines()) if t.get("_type") == "tag"]


def scan(sources, header_dirs):
    """What each source puts in a shared scope, and what the headers declare."""
    info = {s: {"locals": set(), "qualified": set(), "directives": set(), "declarations": {}, "macros": set(),
                "idents": set()} for s in sources}
    for t in ctags(sources, "+pUN-h"):
        f = info.get(t["path"])
        if f is None:
            continue
        scope = t.get("scope", "")
        parts = scope.split("::") if scope else []
        kind = t.get("kind")
        if kind in ("using", "name"):
            if t.get("scopeKind") in (None, "namespace"):
                if kind == "using":
                    f["directives"].add(t["name"])
                else:
                    # A using-declaration brings its name into the enclosing scope, as a definition would.
                    m = USING_DECLARATION.search(t.get("pattern", ""))
                    f["declarations"][t["name"].split("::")[-1]] = m.group(1) if m else t["name"]
            continue
        if kind not in LOCAL_KINDS or (kind == "function" and "typeref" not in t):
            continue  # TEST_F(...) and the like: macro calls, which ctags reads as functions without a type
        in_anon = bool(parts) and parts[-1].startswith("__anon")
        if kind == "enumerator":
            # An unscoped enumeration's values live in the enclosing scope.
            in_anon = len(parts) >= 2 and parts[-2].startswith("__anon")
        file_static = t.get("file") is True and t.get("scopeKind") in (None, "namespace")
        if in_anon or file_static:
            f["locals"].add(t["name"])
            if kind != "prototype":  # a declaration may be of a function the headers declare too
                f["qualified"].add("::".join(q for q in parts[:-1 if kind == "enumerator" else None]
                                             if not q.startswith("__anon")) + "::" + t["name"])
    headers = set()
    for d in list(header_dirs) + sorted({os.path.dirname(s) for s in sources}):
        for root, _, files in os.walk(d):
            headers |= {os.path.join(root, n) for n in files if n.endswith((".h", ".hpp"))}
    for s in sources:
        with open(s, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        f = info[s]
        f["macros"] = set(DEFINE.findall(text)) - set(UNDEF.findall(text))
        code = code_only(text)
        f["idents"] = set(IDENT.findall(code))
        f["free"], f["qualified_uses"] = free_names(code)
        f["qualified_names"] = {n for _, n in f["qualified_uses"]}
        f["aliased"] = {n for a in NAMESPACE_ALIAS.findall(code) for n in re.findall(r"\w+", a)}
        f["lines"] = text.count("\n")
        f["headers"] = includes(s, text, header_dirs, headers)
    public, members = set(), {}
    names, scoped, declared = {h: set() for h in headers}, {h: set() for h in headers}, []
    # Namespaces a using-directive or an alias lets a file name by another name.
    nominated = {n for f in info.values() for d in f["directives"] for n in d.split("::")}
    nominated |= {n for f in info.values() for n in f["aliased"]}
    for t in ctags(sorted(headers), "+pUN-h"):
        scope, kind = t.get("scope", ""), t["kind"]
        if kind == "using":
            nominated |= set(t["name"].split("::"))
            continue
        name = t["name"].split("::")[-1]
        if t.get("scopeKind") in (None, "namespace", "enum") and kind != "namespace":
            # What a file reaches through this header: name unqualified, or qualified by any namespace (or
            # enumeration) around it, an inline one's too; an unnamed namespace's names are its parent's.
            comps = [c for c in scope.split("::") if c and not c.startswith("__anon")]
            names[t["path"]].add(name)
            scoped[t["path"]] |= {(c, name) for c in comps} | {("", name)}
            declared.append((t["path"], comps, name))
        if t.get("scopeKind") in (None, "namespace") and "__anon" not in scope:
            members.setdefault(scope, set()).add(name)
            if kind in ("function", "prototype") and t.get("file") is not True:
                public.add(scope + "::" + name)
    # The headers each source reaches: in one unit, a file also sees what the files before it included.
    direct, macros = {}, {}
    for h in headers:
        with open(h, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        macros[h] = set(DEFINE.findall(text))
        names[h] |= macros[h]
        nominated |= {n for a in NAMESPACE_ALIAS.findall(code_only(text)) for n in re.findall(r"\w+", a)}
        direct[h] = includes(h, text, header_dirs, headers)
    # The names of such namespaces, and macros, are compared with every qualified use.
    anywhere = macros
    for h, comps, name in declared:
        if nominated & set(comps):
            anywhere[h].add(name)
    for s in sources:
        seen, todo = set(), info[s]["headers"]
        while todo:
            h = todo.pop()
            if h not in seen:
                seen.add(h)
                todo.extend(direct[h])
        info[s]["headers"] = seen
    return info, public, members, {h: (names[h], scoped[h], anywhere[h]) for h in headers}


# Comments and literals: no declaration or macro reaches inside them. A quote after a letter or digit is a
# digit separator (1'000) or a prefix (L'x'), and stays code.
NOT_CODE = re.compile(r"""//[^\n]*|/\*.*?\*/|R"([^ ()\\\t\n]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|"""
                      r"""(?<!\w)'(?:\\.|[^'\\\n])*'""", re.S)


def code_only(text):
    """The text with its comments and the insides of its literals blanked (lines kept)."""
    return NOT_CODE.sub(lambda m: re.sub(r"[^\n]", " ", m.group()), text)


def free_names(text):
    """The names a file uses other than as a member (after . or ->): those it names unqualified, which any
    declaration in reach could capture, and apart the pairs (qualifier, name) of those it names as
    qualifier::name, which only a declaration in that namespace could ("" for ::name)."""
    names, qualified = set(), set()
    for m in IDENT.finditer(text):
        j = m.start() - 1
        while j >= 0 and text[j] in " \t\r\n":
            j -= 1
        if j >= 0 and (text[j] == "." or (text[j] == ">" and j > 0 and text[j - 1] == "-")):
            continue
        if j >= 1 and text[j - 1:j + 1] == "::":
            k = j - 2
            while k >= 0 and text[k] in " \t\r\n":
                k -= 1
            i = k
            while i >= 0 and (text[i].isalnum() or text[i] == "_"):
                i -= 1
            if i < k and not text[i + 1].isdigit():
                qualified.add((text[i + 1:k + 1], m.group()))
                continue
            if k < 0 or text[k] not in ">)]":
                qualified.add(("", m.group()))
                continue
        names.add(m.group())
    return names, qualified


def includes(path, text, header_dirs, headers):
    """The project headers that a file includes itself."""
    found = []
    for name in INCLUDE.findall(text):
        for d in [os.path.dirname(path)] + list(header_dirs):
            h = os.path.normpath(os.path.join(d, name))
            if h in headers:
                found.append(h)
                break
    return found


def clash(a, b, members, declares):
    if a["locals"] & b["locals"] or a["macros"] & b["idents"] or b["macros"] & a["idents"]:
        return True
    for x, y in ((a, b), (b, a)):
        # A header that only one of them includes could add an overload or a macro to what the other
        # names: a call of the other file could then pick it.
        if any(declares[h][0] & y["free"] or declares[h][1] & y["qualified_uses"]
               or declares[h][2] & y["qualified_names"] for h in x["headers"] - y["headers"]):
            return True
        if set(x["declarations"]) & y["locals"]:
            return True
        if any(y["declarations"].get(n, target) != target for n, target in x["declarations"].items()):
            return True
        # A using-directive reaches the files after it: harmless to one that names nothing of that namespace.
        for ns in x["directives"] - y["directives"]:
            if ns not in members or members[ns] & y["idents"]:
                return True
    return False


def group(sources, header_dirs, budget):
    info, public, members, declares = scan(sources, header_dirs)
    units = []  # [lines, [files]]
    for s in sorted(sources):
        f = info[s]
        if f["qualified"] & public:
            continue
        lines = f["lines"]
        for u in units:
            if u[0] + lines <= budget and not any(clash(f, info[o], members, declares) for o in u[1]):
                u[0] += lines
                u[1].append(s)
                break
        else:
            units.append([lines, [s]])
    # A file left alone pays for the headers of a whole unit: it joins the smallest unit it can share, up
    # to half a budget more.
    for u in [u for u in units if len(u[1]) == 1]:
        if len(u[1]) != 1:
            continue
        s = u[1][0]
        fits = [o for o in units if o is not u and o[1] and o[0] + u[0] <= budget * 3 // 2
                and not any(clash(info[s], info[x], members, declares) for x in o[1])]
        if fits:
            o = min(fits, key=lambda o: o[0])
            o[0] += u[0]
            o[1].append(s)
            u[1] = []
    return [sorted(u[1]) for u in units if len(u[1]) > 1]


def write(out, target, budget, header_dirs, sources, units):
    text = ["# Unity units of %s, written by scripts/unity_groups.py: do not edit." % target,
            "# " + json.dumps({"target": target, "lines": budget, "headers": header_dirs, "ctags": CTAGS,
                             "sources": sources})]
    for i, files in enumerate(units):
        text.append("set_source_files_properties(%s PROPERTIES UNITY_GROUP %s_%d)"
                    % (" ".join('"%s"' % f for f in files), target, i))
    text = "\n".join(text) + "\n"
    try:
        with open(out, encoding="utf-8") as fh:
            if fh.read() == text:
                return False
    except FileNotFoundError:
        pass
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, out)
    return True


def main():
    global CTAGS
    p = argparse.ArgumentParser()
    p.add_argument("--target")
    p.add_argument("--lines", type=int, default=3000)
    p.add_argument("--out")
    p.add_argument("--headers", nargs="*", default=[])
    p.add_argument("--check")
    p.add_argument("--ctags", default=CTAGS)
    p.add_argument("sources", nargs="*")
    a = p.parse_args()
    CTAGS = a.ctags
    if a.check:
        with open(a.check, encoding="utf-8") as fh:
            meta = json.loads(fh.read().splitlines()[1][2:])
        CTAGS = meta.get("ctags", CTAGS)
        # Written after every source was last changed (by the configure that just ran): nothing to check.
        written = os.stat(a.check).st_mtime_ns
        try:
            if all(os.stat(f).st_mtime_ns < written for f in meta["sources"] + [os.path.abspath(__file__)]):
                return 0
        except OSError:
            pass  # a source gone: the full check says what to do
        units = group(meta["sources"], meta["headers"], meta["lines"])
        if write(a.check, meta["target"], meta["lines"], meta["headers"], meta["sources"], units):
            print("unity_groups: the unity units of %s changed with the sources; build again (it configures "
                  "anew)" % meta["target"], file=sys.stderr)
            return 1
        return 0
    sources = sorted(os.path.abspath(s) for s in a.sources)
    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    write(a.out, a.target, a.lines, a.headers, sources, group(sources, a.headers, a.lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
