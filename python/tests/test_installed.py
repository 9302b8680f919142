"""The package a user installed is the one imported, and it knows its version."""

import importlib.metadata
import os
import pathlib

import pytest

import vantrel

INSTALLED_IN = os.environ.get("VANTREL_INSTALLED_IN")


@pytest.mark.skipif(not INSTALLED_IN, reason="VANTREL_INSTALLED_IN names where the package was installed")
def test_imported_from_the_installation():
    where = pathlib.Path(vantrel.__file__).resolve()
    assert pathlib.Path(INSTALLED_IN).resolve() in where.parents, where


@pytest.mark.skipif(not INSTALLED_IN, reason="VANTREL_INSTALLED_IN names where the package was installed")
def test_version_is_the_distribution_version():
    assert vantrel.__version__ == importlib.metadata.version("vantrel")


def test_version_is_major_minor_patch():
    assert [part.isdigit() for part in vantrel.__version__.split(".")] == [True] * 3
