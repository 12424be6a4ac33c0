"""scripts/unity_groups.py keeps apart the files whose meaning one unit would change, and only those."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "unity_groups.py")
CTAGS = os.environ.get("TALVERA_CTAGS") or shutil.which("ctags-universal") or shutil.which("ctags")

# Each case: the headers, then two sources, and whether both may share a unit.
CASES = [
    ("unrelated files", {}, "int A() { return 1; }\n", "int B() { return 2; }\n", True),
    ("one helper name in both unnamed namespaces", {},
     "namespace { int Help(int) { return 1; } }\nint A() { return Help(1); }\n",
     "namespace { int Help(long) { return 2; } }\nint B() { return Help(2L); }\n", False),
    ("a macro one defines and the other names", {},
     "#define LIMIT 10\nint A() { return LIMIT; }\n",
     "int B(int LIMIT) { return LIMIT; }\n", False),
    ("a using-directive reaching a name the other uses",
     {"lib.h": "namespace lib { int Value(); }\n"},
     "#include \"lib.h\"\nusing namespace lib;\nint A() { return Value(); }\n",
     "int Value() { return 3; }\nint B() { return Value(); }\n", False),
    ("a header only one includes declares a name the other calls",
     {"crt.h": "struct stat;\nnamespace compat { int stat(const char *, struct ::stat *); }\n"},
     "#include \"crt.h\"\nnamespace compat { int A() { return 0; } }\n",
     "#include <sys/stat.h>\nnamespace compat { int B() { struct ::stat st; return stat(\"x\", &st); } }\n",
     False),
    ("a header both include", {"common.h": "int Shared(int);\n"},
     "#include \"common.h\"\nint A() { return Shared(1); }\n",
     "#include \"common.h\"\nint B() { return Shared(2); }\n", True),
    ("a header only one includes, naming nothing the other uses", {"only.h": "int OnlyHere(int);\n"},
     "#include \"only.h\"\nint A() { return OnlyHere(1); }\n",
     "int B() { return 2; }\n", True),
    ("the header's name only in the other's comments and literals", {"only.h": "int Text(int);\n"},
     "#include \"only.h\"\nint A() { return Text(1); }\n",
     "// Text(1) is not called here\nconst char *B() { return \"Text(\" R\"x(Text)x\"; }\n", True),
    ("the header's name called by the other in another namespace",
     {"only.h": "namespace tvtest { inline int Text(long) { return 0; } }\n",
      "other.h": "namespace tvdeflate { int Text(int); }\n"},
     "#include \"only.h\"\nint A() { return tvtest::Text(1); }\n",
     "#include \"other.h\"\nint B() { return tvdeflate::Text(1) + std::abs(-1); }\n", True),
    ("the header adds an overload to the namespace the other calls in",
     {"only.h": "namespace lib { int Text(long); }\n", "common.h": "namespace lib { int Text(int); }\n"},
     "#include \"common.h\"\n#include \"only.h\"\nint A() { return lib::Text(1L); }\n",
     "#include \"common.h\"\nint B() { return lib::Text(1); }\n", False),
    ("the same through an inline namespace",
     {"only.h": "namespace lib { inline namespace v1 { int Text(long); } }\n",
      "common.h": "namespace lib { int Text(int); }\n"},
     "#include \"common.h\"\n#include \"only.h\"\nint A() { return lib::Text(1L); }\n",
     "#include \"common.h\"\nint B() { return lib::Text(1); }\n", False),
    ("the same through a using-directive of a header both include",
     {"only.h": "namespace impl { int Text(long); }\n",
      "common.h": "namespace impl { int Text(int); }\nnamespace lib { using namespace impl; }\n"},
     "#include \"common.h\"\n#include \"only.h\"\nint A() { return impl::Text(1L); }\n",
     "#include \"common.h\"\nint B() { return lib::Text(1); }\n", False),
    ("the same through a namespace alias",
     {"only.h": "namespace impl { int Text(long); }\n",
      "common.h": "namespace impl { int Text(int); }\nnamespace lib = impl;\n"},
     "#include \"common.h\"\n#include \"only.h\"\nint A() { return impl::Text(1L); }\n",
     "#include \"common.h\"\nint B() { return lib::Text(1); }\n", False),
    ("a macro of the header named in the other's qualified call", {"only.h": "#define Text Other\n"},
     "#include \"only.h\"\nint A() { return 0; }\n",
     "namespace lib { int Text(int); }\nint B() { return lib::Text(1); }\n", False),
    ("a helper in the header's unnamed namespace",
     {"only.h": "namespace { inline int Help(long) { return 0; } }\n"},
     "#include \"only.h\"\nint A() { return Help(1L); }\n",
     "int Help(int);\nint B() { return Help(1); }\n", False),
]


@unittest.skipUnless(CTAGS, "needs universal-ctags")
class UnityGroups(unittest.TestCase):
    def group(self, headers, a, b):
        with tempfile.TemporaryDirectory() as root:
            inc = os.path.join(root, "include")
            os.mkdir(inc)
            for name, text in headers.items():
                with open(os.path.join(inc, name), "w") as fh:
                    fh.write(text)
            sources = []
            for name, text in (("a.cpp", a), ("b.cpp", b)):
                sources.append(os.path.join(root, name))
                with open(sources[-1], "w") as fh:
                    fh.write(text)
            out = os.path.join(root, "units.cmake")
            subprocess.run([sys.executable, SCRIPT, "--target", "t", "--lines", "1000", "--out", out,
                            "--ctags", CTAGS, "--headers", inc, "--"] + sources, check=True)
            with open(out) as fh:
                return "UNITY_GROUP" in fh.read()

    def test_cases(self):
        for name, headers, a, b, together in CASES:
            with self.subTest(name):
                self.assertEqual(self.group(headers, a, b), together)

    def test_check_fails_when_the_units_change(self):
        with tempfile.TemporaryDirectory() as root:
            sources = [os.path.join(root, n) for n in ("a.cpp", "b.cpp")]
            for s in sources:
                with open(s, "w") as fh:
                    fh.write("int %s() { return 1; }\n" % os.path.basename(s)[0].upper())
            out = os.path.join(root, "units.cmake")
            subprocess.run([sys.executable, SCRIPT, "--target", "t", "--lines", "1000", "--out", out,
                            "--ctags", CTAGS, "--"] + sources, check=True)
            check = [sys.executable, SCRIPT, "--check", out]
            self.assertEqual(subprocess.run(check).returncode, 0)
            with open(sources[1], "a") as fh:
                fh.write("namespace { int Help() { return 0; } }\n")
            with open(sources[0], "a") as fh:
                fh.write("namespace { int Help() { return 1; } }\n")
            self.assertNotEqual(subprocess.run(check, stderr=subprocess.DEVNULL).returncode, 0)
            self.assertEqual(subprocess.run(check).returncode, 0)  # rewritten: the next configure takes it


if __name__ == "__main__":
    unittest.main()
