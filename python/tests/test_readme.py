"""The README's Python example runs as written."""

import os
import re

import pytest


def test_readme_example(tmp_path, monkeypatch):
    readme = os.environ.get("VANTREL_README")
    if not readme:
        pytest.skip("VANTREL_README names the README")
    text = open(readme, encoding="utf-8").read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert blocks, "the README has a Python example"
    examples = os.environ["VANTREL_EXAMPLES"]
    monkeypatch.chdir(tmp_path)
    os.symlink(examples, tmp_path / "examples")
    for block in blocks:
        exec(compile(block, "README.md", "exec"), {})
