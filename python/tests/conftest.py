import os
import pathlib
import subprocess

import pytest

EXAMPLES = pathlib.Path(os.environ.get("VANTREL_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))


def example_files():
    return sorted(EXAMPLES.glob("*.rle"))


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("VANTREL_TOOL")
    if not path:
        pytest.skip("VANTREL_TOOL names the vantrel tool to compare with")
    return path


def run_tool(tool, *args):
    done = subprocess.run([tool, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done
