"""The README's Python example runs as written."""

import os
import re

import pydoc

import pytest

import vantrel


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


@pytest.mark.parametrize("name", ["read", "probe", "encode", "write"])
def test_help_says_what_each_function_does(name):
    # Beyond the signature: help() is where a caller looks first.
    text = pydoc.render_doc(getattr(vantrel, name), renderer=pydoc.plaintext)
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    assert any(line[0].isupper() and "(" not in line.split()[0] for line in lines[2:]), text
