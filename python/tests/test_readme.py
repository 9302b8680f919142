"""The Python examples of the README and of docs/python.md run as written."""

import os
import re

import pydoc

import pytest

import vantrel

DOCUMENTS = [path for path in os.environ.get("VANTREL_DOCUMENTS", "").split(os.pathsep) if path]


@pytest.mark.skipif(not DOCUMENTS, reason="VANTREL_DOCUMENTS names the documents")
@pytest.mark.parametrize("document", DOCUMENTS, ids=os.path.basename)
def test_documented_examples(document, tmp_path, monkeypatch):
    text = open(document, encoding="utf-8").read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert blocks, f"{document} has a Python example"
    examples = os.environ["VANTREL_EXAMPLES"]
    monkeypatch.chdir(tmp_path)
    os.symlink(examples, tmp_path / "examples")
    for block in blocks:
        exec(compile(block, document, "exec"), {})


@pytest.mark.parametrize("name", ["read", "probe", "encode", "write"])
def test_help_says_what_each_function_does(name):
    # Beyond the signature: help() is where a caller looks first.
    text = pydoc.render_doc(getattr(vantrel, name), renderer=pydoc.plaintext)
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    assert any(line[0].isupper() and "(" not in line.split()[0] for line in lines[2:]), text
