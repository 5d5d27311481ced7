"""`cmake --install` of the module (components runtime and python) under several prefixes: the
module must land where the interpreter looks for packages under that prefix, and load from there
the library installed beside it, found by the loader (the system's folder) or by the module's run
path (any other prefix).

The expected folders come from the interpreter's own install schemes (sysconfig), not from the
build: Debian's deb_system for /usr, posix_local for /usr/local, posix_user for the user's base
and posix_prefix for any other prefix, which pip uses for `pip install --prefix`.

The build folder, cmake and the library folder come from the test's environment
(ADPCM_BLOCK_BUILD_DIR, ADPCM_BLOCK_CMAKE, ADPCM_BLOCK_LIBDIR)."""
import os
import site
import subprocess
import sys
import sysconfig

import pytest

BUILD = os.environ.get("ADPCM_BLOCK_BUILD_DIR")
CMAKE = os.environ.get("ADPCM_BLOCK_CMAKE", "cmake")
LIBDIR = os.environ.get("ADPCM_BLOCK_LIBDIR", "lib")

pytestmark = pytest.mark.skipif(not BUILD, reason="ADPCM_BLOCK_BUILD_DIR is not set")

IMPORT_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "import_check.py")


def scheme_dir(scheme, base):
    if scheme not in sysconfig.get_scheme_names():
        pytest.skip(f"this interpreter has no install scheme {scheme}")
    return sysconfig.get_path("platlib", scheme, vars={"base": base, "platbase": base,
                                                       "userbase": base})


def run_path(module):
    dynamic = subprocess.run(["readelf", "-d", module], check=True, capture_output=True,
                             text=True).stdout
    return [line for line in dynamic.splitlines() if "(RUNPATH)" in line or "(RPATH)" in line]


# (prefix, installed with DESTDIR, the scheme that says where the module goes and its base, the
# loader finds the library by itself). Debian's posix_local scheme is /usr/local under the base
# /usr. None: a fresh folder, installed into directly.
CASES = [
    ("/usr", True, "deb_system", "/usr", True),
    ("/usr/local", True, "posix_local", "/usr", False),
    (site.getuserbase(), True, "posix_user", site.getuserbase(), False),
    (None, False, "posix_prefix", None, False),
]


@pytest.mark.parametrize("prefix, staged, scheme, base, system_library", CASES,
                         ids=["usr", "usr-local", "user", "other-prefix"])
def test_install_puts_the_module_where_python_looks(tmp_path, prefix, staged, scheme, base,
                                                    system_library):
    if prefix is None:
        prefix = base = str(tmp_path / "prefix")
    expected = scheme_dir(scheme, base)
    destdir = str(tmp_path / "stage") if staged else ""
    env = dict(os.environ, DESTDIR=destdir)
    for component in ("runtime", "python"):
        subprocess.run([CMAKE, "--install", BUILD, "--component", component, "--prefix", prefix],
                       check=True, env=env, stdout=subprocess.DEVNULL)

    root = destdir + prefix
    modules = [os.path.join(folder, name) for folder, _, names in os.walk(root)
               for name in names if name.startswith("adpcm_block.")]
    module_name = "adpcm_block" + sysconfig.get_config_var("EXT_SUFFIX")
    assert modules == [destdir + expected + "/" + module_name]

    # A run path only where the loader would not find the library by itself.
    assert bool(run_path(modules[0])) != system_library, run_path(modules[0])

    library_dir = os.path.normpath(root + "/" + LIBDIR)
    env = {name: value for name, value in os.environ.items()
           if name not in ("PYTHONPATH", "LD_LIBRARY_PATH", "DESTDIR")}
    env["PYTHONPATH"] = destdir + expected
    if system_library:
        # Staged: the library stands in for the system's copy.
        env["LD_LIBRARY_PATH"] = library_dir
    result = subprocess.run([sys.executable, "-s", IMPORT_CHECK, destdir + expected,
                             library_dir], env=env, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "imported\n"
